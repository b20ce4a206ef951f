#pragma once
// The password prompt. It asks and checks the entry against the stored
// password; what a right or a wrong entry leads to (showing and loading the
// phone book, or ending the program) is up to the main window, which opens
// the prompt at start-up and on restore.
#include <QDialog>
#include <memory>

class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TPasswordForm;
}

namespace karvel {

struct Settings;

class TPasswordForm : public QDialog
{
    Q_OBJECT
public:
    // Reads the stored password from `settings` at every check, so that a
    // password set in the Options dialog counts at once.
    explicit TPasswordForm(const Settings& settings, QWidget* parent = nullptr);
    ~TPasswordForm() override;

    // The program's icon beside the question.
    void SetIcon(const QIcon& icon);

    // Shows the prompt modally. True only when OK was pressed with the right
    // entry; closing the prompt any other way counts as a wrong entry.
    bool Ask();
    // True while the prompt is open, so that no second one is opened.
    bool IsAsking() const { return asking_; }

    // Handlers.
    void FormShow();
    void Button1Click();

    QLabel* Image2() const;
    QLabel* Label1() const;
    QLineEdit* Edit1() const;
    QPushButton* Button1() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    const Settings& settings_;
    std::unique_ptr<Ui::TPasswordForm> ui_;
    bool correct_ = false;
    bool asking_ = false;
};

} // namespace karvel
