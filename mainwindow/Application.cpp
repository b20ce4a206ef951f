#include "mainwindow/Application.h"

#include "common/AnsiQt.h"
#include "common/MessageBoxes.h"

#include <cstdlib>
#include <exception>
#include <utility>

namespace karvel {
namespace {

// Runs from exit(). After a normal end of main the application object is
// gone, and nothing is left to do.
void ExitPathHandler()
{
    if (auto* app = qobject_cast<Application*>(QCoreApplication::instance()))
        app->RunExitPathSave();
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The title of the program's taskbar button is the main window's caption.
    // No display name: the desktop would append it to every dialog's caption
    // ("Confirm - Karvel"), and each caption is to stand as it is.
    setApplicationName(QStringLiteral("Karvel"));
}

void Application::SetExitPathSave(std::function<void()> save)
{
    exitPathSave_ = std::move(save);
    // Installed as late as possible: exit() runs this handler before the
    // destructors of the objects made before it, so everything the start-up
    // made is still whole when it runs.
    if (exitPathSave_ && !exitHandlerInstalled_)
        exitHandlerInstalled_ = std::atexit(ExitPathHandler) == 0;
}

void Application::RunExitPathSave()
{
    const std::function<void()> save = std::exchange(exitPathSave_, nullptr);
    if (save)
        save();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // An error ends the command or event in which it arose; the program goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        QtMessageBoxes fallback;
        MessageBoxes& boxes = boxes_ ? *boxes_ : fallback;
        boxes.ErrorReport(activeWindow(), ToQt(e.what()));
    } catch (...) {
        QtMessageBoxes fallback;
        MessageBoxes& boxes = boxes_ ? *boxes_ : fallback;
        boxes.ErrorReport(activeWindow(), QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace karvel
