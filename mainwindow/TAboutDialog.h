#pragma once
// The About box: the program's name and version, the owner and organisation
// of the system, and its physical memory, read afresh at every showing.
#include <QDialog>
#include <memory>

class QIcon;
class QLabel;
class QPushButton;

namespace Ui {
class TAboutDialog;
}

namespace karvel {

class AboutFacts;

class TAboutDialog : public QDialog
{
    Q_OBJECT
public:
    // `facts` is read at every showing and must outlive the dialog; without
    // it the dialog asks the system.
    explicit TAboutDialog(AboutFacts* facts = nullptr, QWidget* parent = nullptr);
    ~TAboutDialog() override;

    // The program's icon, name and version, as the About command sets them
    // before it shows the box.
    void ShowProduct(const QIcon& icon);
    // Where the phone book is kept: beside the program, or for an installed
    // program in the user's data folder.
    void ShowPhonebookPath(const QString& path);

    // Handlers.
    void FormShow();
    void Button1Click();

    QLabel* UserIcon() const;
    QLabel* UserLabel1() const;
    QLabel* UserLabel2() const;
    QLabel* User() const;
    QLabel* Org() const;
    QLabel* PhyMem() const;
    QLabel* PhonebookPlace() const;
    QPushButton* Button1() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<AboutFacts> ownFacts_;
    AboutFacts& facts_;
    std::unique_ptr<Ui::TAboutDialog> ui_;
};

} // namespace karvel
