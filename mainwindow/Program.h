#pragma once
// The program object: owns the settings and the six windows, created once in
// this order: Form1, EditForm, OptionsForm, DialForm, PasswordForm,
// AboutDialog. The windows other than Form1 are children of Form1.
#include "common/MessageBoxes.h"
#include "mainwindow/ShutdownOnRequest.h"
#include "mainwindow/TForm1.h"
#include "settings/Settings.h"
#include "sync/CredentialStore.h"

#include <memory>

namespace karvel {

class Program
{
public:
    // Creates the windows. An empty program folder means the folder of the
    // running executable; an empty settings path the per-user KRV36.INI;
    // no message boxes the real ones.
    explicit Program(const TForm1Environment& environment = {});
    ~Program();

    // Shows the main window unless it is shown already or was closed during
    // the start-up, then runs the message loop until it closes.
    int Run();

    // A file named on the command line, imported as Tools > Import would
    // once the phone book is loaded and the window shown; empty: none.
    QString ImportOnStart;

    Settings Config;
    QtMessageBoxes RealBoxes;
    // The desktop's keyring, when the environment gave no other password
    // store; it outlives the windows that use it.
    std::unique_ptr<CredentialStore> Keyring;
    std::unique_ptr<TForm1> Form1;
    // Declared after Form1, so it goes first.
    std::unique_ptr<ShutdownOnRequest> Shutdown;
};

} // namespace karvel
