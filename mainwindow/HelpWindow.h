#pragma once
// A small help window of our own: shows the HTML help file beside the
// program, with back, forward and the contents.
#include <QDialog>

class QTextBrowser;

namespace karvel {

class HelpWindow : public QDialog
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* owner);

    // Shows the contents of `path`; a missing file gives a short note in the
    // window instead.
    void ShowFile(const QString& path);
    QString Text() const;

private:
    QTextBrowser* browser_ = nullptr;
};

} // namespace karvel
