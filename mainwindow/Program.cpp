#include "mainwindow/Program.h"

#include "common/AnsiQt.h"
#include "dialer/TDialForm.h"
#include "editor/TEditForm.h"
#include "store/PhonebookFolder.h"

#include "mainwindow/CardDavConnection.h"
#include "mainwindow/ShutdownOnRequest.h"
#include "mainwindow/TAboutDialog.h"
#include "protection/TPasswordForm.h"
#include "settings/TOptionsForm.h"

#include <QApplication>
#include <QTimer>

namespace karvel {

Program::Program(const TForm1Environment& environment)
{
    TForm1Environment env = environment;
    if (env.ProgramFolder.isEmpty()) {
        // The running program decides where its phone book is kept.
        env.ProgramFolder = TForm1::ExecutableFolder();
        const InstallFolders install = BuiltInstallFolders();
        const std::string programFolder = ToLocalPath(env.ProgramFolder);
        if (env.PhonebookFolder.isEmpty())
            env.PhonebookFolder =
                FromLocalPath(PhonebookFolderFor(programFolder, install, UserDataFolder()));
        if (env.HelpFilePath.isEmpty())
            env.HelpFilePath = FromLocalPath(FindHelpFile(programFolder, install));
    }
    if (env.SettingsPath.empty())
        env.SettingsPath = DefaultSettingsPath();
    if (!env.Boxes)
        env.Boxes = &RealBoxes;
    if (!env.Passwords) {
        Keyring = MakeDesktopKeyring();
        env.Passwords = Keyring.get();
    }

    // A termination signal or the end of the desktop session closes the
    // window the normal way; caught from here on, so that a signal during
    // the start-up load or the password prompt is not lost.
    Shutdown = std::make_unique<ShutdownOnRequest>();

    // Form1 (its creation runs FormCreate).
    Form1 = std::make_unique<TForm1>(Config, env);
    TForm1& form = *Form1;
    Shutdown->Attach(form);

    // --- EditForm ---
    form.EditForm = new TEditForm(form.Contacts, form.Config, form.SmallFolders, &form);
    form.EditForm->SetMessageBoxes(form.Boxes);

    // --- OptionsForm ---
    form.OptionsForm =
        new TOptionsForm(Config, form.PrintColumns, form.SmallFolders, nullptr, &form);
    form.OptionsForm->SetCategoryListRebuilders(
        [&form] {
            if (form.EditForm)
                form.EditForm->BuildCategoryList();
        },
        [&form] { form.RebuildJumpBox(); });
    form.OptionsForm->SetSyncServices(form.Passwords, CheckCardDavConnection, &form.Boxes);
    form.OpenAddressBook = OpenCardDavAddressBook;

    // --- DialForm ---
    form.DialForm = new TDialForm(form.Contacts, form, form.Boxes, &form);

    // --- PasswordForm; with a password enabled, the start-up prompt comes now,
    //     before the phone book is read ---
    form.PasswordForm = new TPasswordForm(Config, &form);
    form.PasswordStartup();

    // --- AboutDialog ---
    form.AboutDialog = new TAboutDialog(nullptr, &form);
}

Program::~Program() = default;

int Program::Run()
{
    if (Form1->WasClosed() || Form1->StartupRefused)
        return 0;
    if (!Form1->isVisible())
        Form1->show();
    if (!ImportOnStart.isEmpty()) {
        TForm1* form = Form1.get();
        const QString file = ImportOnStart;
        QTimer::singleShot(0, form, [form, file] {
            form->RunCommand([form, &file] { form->ImportFromCommandLine(file); });
        });
    }
    // After the import: a sync refuses it while it runs.
    QTimer::singleShot(0, Form1.get(), [form = Form1.get()] { form->SyncAtStartup(); });
    QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit);
    return QApplication::exec();
}

} // namespace karvel
