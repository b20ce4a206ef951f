/*
 * Shows an HTML file in a text browser with buttons to move through it. The constructor wires the
 * buttons to the browser once; ShowFile can then be called repeatedly, each time replacing the
 * text and bringing the window forward, and Text reads back what is shown without its markup.
 */
#include "mainwindow/HelpWindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace karvel {

HelpWindow::HelpWindow(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Karvel Help"));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(560, 480);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpText"));
    // Links inside the help file only: nothing is opened outside the window.
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);

    auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
    auto* back = new QPushButton(QStringLiteral("&Back"), this);
    auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    // Nothing has been visited yet; from here on the browser's signals switch these two buttons.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, browser_, &QTextBrowser::home);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    // Made without a parent: addLayout below hands it to the window's layout, which then owns it.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
}

void HelpWindow::ShowFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile() && info.isReadable()) {
        // The file is HTML whatever its extension says.
        browser_->clearHistory();
        // The absolute path keeps the URL independent of the working directory.
        browser_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()),
                            QTextDocument::HtmlResource);
    } else {
        // The path is escaped so that an & or < in it shows as text instead of being read as
        // markup.
        browser_->setHtml(
            QStringLiteral("<p>The help file %1 was not found.</p>").arg(path.toHtmlEscaped()));
    }
    // The window may already be open behind others, where show alone would change nothing.
    show();
    raise();
    activateWindow();
}

QString HelpWindow::Text() const
{
    return browser_->toPlainText();
}

} // namespace karvel
