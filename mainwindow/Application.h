#pragma once
// The application object: the title "Karvel", and the application-wide
// error report for an error that leaves an event handler.
#include <QApplication>

namespace karvel {

class MessageBoxes;

class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    // Where the error report goes; none means the Qt message boxes.
    void SetMessageBoxes(MessageBoxes* boxes) { boxes_ = boxes; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    MessageBoxes* boxes_ = nullptr;
};

} // namespace karvel
