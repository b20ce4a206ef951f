#include "common/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace karvel {
namespace {

void Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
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
