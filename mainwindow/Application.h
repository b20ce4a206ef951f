#pragma once
// The application object: the title "Karvel", and the application-wide
// error report for an error that leaves an event handler.
#include <QApplication>
#include <functional>

namespace karvel {

class MessageBoxes;

class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    // Where the error report goes; none means the Qt message boxes.
    void SetMessageBoxes(MessageBoxes* boxes) { boxes_ = boxes; }

    // What must still happen when the program ends through exit() in the
    // middle of its run: the X connection breaking ends it that way, from
    // inside the event loop, with no window left to close. `save` runs
    // once, on that path only; none (the default) clears it.
    void SetExitPathSave(std::function<void()> save);
    void RunExitPathSave();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    MessageBoxes* boxes_ = nullptr;
    std::function<void()> exitPathSave_;
    bool exitHandlerInstalled_ = false;
};

} // namespace karvel
