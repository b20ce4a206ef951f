#pragma once
// The find dialog of the main window: a find text, a Match case switch, a
// Find Next button and a Close button. It is modeless and lives for the whole
// run, so it keeps its text and Match case between openings; Find Next only
// reports, the window does the search.
#include <QDialog>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class FindDialog;
}

namespace karvel {

class FindDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FindDialog(QWidget* parent = nullptr);
    ~FindDialog() override;

    // Shows the dialog, or brings it to the front when it is open already,
    // with the find text selected for typing over.
    void Open();

    // The find text in the program's code page; a character the code page
    // lacks becomes '?'.
    std::string FindText() const;
    void SetFindText(const std::string& ansi);
    bool MatchCase() const;
    void SetMatchCase(bool on);

    QLineEdit* FindTextEdit = nullptr;
    QCheckBox* MatchCaseBox = nullptr;
    QPushButton* FindNextButton = nullptr;
    QPushButton* CloseButton = nullptr;

signals:
    // The Find Next button was pressed (or Enter in the dialog).
    void FindNextPressed();

private:
    void UpdateButtons();

    std::unique_ptr<Ui::FindDialog> ui_;
    bool placed_ = false;
};

} // namespace karvel
