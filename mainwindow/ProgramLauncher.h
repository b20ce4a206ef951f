#pragma once
// Starting the mail or fax program of a clip command. No shell is ever
// involved: an executable is started detached with its arguments, anything
// else (a document, an address such as mailto:) is opened by the desktop.
// The two primitives sit behind an interface so that tests can record them.
#include "mainwindow/Clips.h"

#include <QString>
#include <QStringList>

class QUrl;

namespace karvel {

class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // False when the program could not be started.
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
    // False when the desktop could not open it.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

class QtProgramLauncher final : public ProgramLauncher
{
public:
    bool StartDetached(const QString& program, const QStringList& arguments) override;
    bool OpenUrl(const QUrl& url) override;
};

// Starts or opens what `launch` names, relative to the current folder.
// False when that failed or was refused.
bool StartClipLaunch(const ClipLaunch& launch, ProgramLauncher& launcher);

// What the user is told when StartClipLaunch returned false: "Unable to run"
// with the program, and for a refused launch the value that was refused and
// why.
QString ClipFailureMessage(const ClipLaunch& launch);

} // namespace karvel
