#include "mainwindow/Application.h"

#include "common/AnsiQt.h"
#include "common/MessageBoxes.h"

#include <exception>

namespace karvel {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The title of the program's taskbar button is the main window's caption.
    // No display name: the desktop would append it to every dialog's caption
    // ("Confirm - Karvel"), and each caption is to stand as it is.
    setApplicationName(QStringLiteral("Karvel"));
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
