#include "common/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>

namespace karvel {
namespace {

// A box sized for a short text alone is narrower than its title bar needs:
// the window manager's icon and buttons leave no room, and the caption is cut
// to "...". Qt allows only 50 pixels for them. The box is made as wide as
// the caption in a bold title font plus four title-bar buttons of a common
// size.
void MakeRoomForCaption(QMessageBox& box)
{
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const int button = std::max(24, title.height() + 10);
    const int width = title.horizontalAdvance(box.windowTitle()) + 4 * button;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

void Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    MakeRoomForCaption(box);
    box.exec();
}

} // namespace

void QtMessageBoxes::Error(QWidget* parent, const QString& text)
{
    Show(parent, QMessageBox::Critical, QStringLiteral("Error"), text);
}

void QtMessageBoxes::Information(QWidget* parent, const QString& text)
{
    Show(parent, QMessageBox::Information, QStringLiteral("Information"), text);
}

bool QtMessageBoxes::Confirm(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    MakeRoomForCaption(box);
    box.exec();
    return box.clickedButton() == yes;
}

bool MessageBoxes::Warning(QWidget*, const QString&)
{
    return true;
}

bool QtMessageBoxes::Warning(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void QtMessageBoxes::ErrorReport(QWidget* parent, const QString& errorText)
{
    Show(parent, QMessageBox::Critical, QStringLiteral("Karvel"), errorText + QLatin1Char('.'));
}

} // namespace karvel
