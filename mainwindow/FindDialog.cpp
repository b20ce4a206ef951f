/*
 * Joins the form's widgets to the dialog's behaviour: the button follows the find text, and a
 * press is passed on as a signal for the owner to act on. Text crosses between the program's code
 * page and Qt's strings only in FindText and SetFindText.
 */
#include "mainwindow/FindDialog.h"

#include "common/AnsiQt.h"
#include "ui_FindDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace karvel {

FindDialog::FindDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::FindDialog>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("FindDialog1"));
    FindTextEdit = ui_->FindText;
    MatchCaseBox = ui_->MatchCase;
    FindNextButton = ui_->FindNext;
    CloseButton = ui_->CloseButton;
    setModal(false);
    setSizeGripEnabled(false);

    connect(FindNextButton, &QPushButton::clicked, this, [this] {
        if (!FindTextEdit->text().isEmpty())
            emit FindNextPressed();
    });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FindTextEdit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    // textChanged comes only with a change, so the state for the first text is set by hand.
    UpdateButtons();
}

// Defined here, where Ui::FindDialog is a complete type, as the unique_ptr needs to delete it.
FindDialog::~FindDialog() = default;

void FindDialog::Open()
{
    // Later openings leave the dialog where the user moved it.
    if (!placed_ && parentWidget()) {
        // The first opening centres the dialog over the window.
        adjustSize();
        const QRect owner = parentWidget()->frameGeometry();
        // With the owner's centre at 500, 400 and a dialog of 300 by 100, whose own centre is 149,
        // 49, the corner goes to 351, 351.
        move(owner.center() - rect().center());
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
    FindTextEdit->setFocus();
    FindTextEdit->selectAll();
}

std::string FindDialog::FindText() const
{
    return FromQt(FindTextEdit->text());
}

void FindDialog::SetFindText(const std::string& ansi)
{
    FindTextEdit->setText(ToQt(ansi));
}

bool FindDialog::MatchCase() const
{
    return MatchCaseBox->isChecked();
}

void FindDialog::SetMatchCase(bool on)
{
    MatchCaseBox->setChecked(on);
}

// Like the desktop's own find dialogs: nothing to find, nothing to press.
void FindDialog::UpdateButtons()
{
    FindNextButton->setEnabled(!FindTextEdit->text().isEmpty());
}

} // namespace karvel
