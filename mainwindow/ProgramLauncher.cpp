#include "mainwindow/ProgramLauncher.h"

#include "common/AnsiQt.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace karvel {
namespace {

bool OpenDocument(const QString& path, ProgramLauncher& launcher)
{
    const QFileInfo info(QDir::current(), path);
    // The desktop would only report a missing file after it has started.
    if (!info.exists())
        return false;
    return launcher.OpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool OpenAddress(const QString& address, ProgramLauncher& launcher)
{
    const QUrl url(address, QUrl::TolerantMode);
    return url.isValid() && launcher.OpenUrl(url);
}

} // namespace

bool QtProgramLauncher::StartDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool QtProgramLauncher::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool StartClipLaunch(const ClipLaunch& launch, ProgramLauncher& launcher)
{
    const QString target = ToQt(launch.Target);
    switch (launch.kind) {
    case ClipLaunch::Kind::Refused:
        return false;
    case ClipLaunch::Kind::Address:
        return OpenAddress(target, launcher);
    case ClipLaunch::Kind::Document:
        return OpenDocument(target, launcher);
    case ClipLaunch::Kind::Program:
        break;
    }
    if (target.isEmpty())
        return false;

    QStringList arguments;
    for (const std::string& arg : launch.Arguments)
        arguments << ToQt(arg);

    if (target.contains(QLatin1Char('/'))) {
        // A path: an executable file is run, any other file opened.
        const QFileInfo info(QDir::current(), target);
        if (info.isFile() && info.isExecutable())
            return launcher.StartDetached(info.absoluteFilePath(), arguments);
        return OpenDocument(target, launcher);
    }
    // A bare name: a program on PATH (never one of the current folder), else
    // an address, else a document of the current folder.
    const QString executable = QStandardPaths::findExecutable(target);
    if (!executable.isEmpty())
        return launcher.StartDetached(executable, arguments);
    if (!UrlScheme(launch.Target).empty())
        return OpenAddress(target, launcher);
    return OpenDocument(target, launcher);
}

QString ClipFailureMessage(const ClipLaunch& launch)
{
    QString message =
        QStringLiteral("Unable to run \"") + ToQt(launch.Program) + QStringLiteral("\".");
    if (launch.kind == ClipLaunch::Kind::Refused && !launch.Reason.empty())
        message += QLatin1Char(' ') + ToQt(launch.Reason);
    return message;
}

} // namespace karvel
