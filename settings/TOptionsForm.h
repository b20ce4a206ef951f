#pragma once
// The Options dialog: seven pages that edit a copy of the settings in their
// controls. OK copies the controls back into the settings (in memory; the
// file is written at shutdown) and rebuilds the lists that show category
// names. The print column boxes are the exception: they change the print
// column switches at once, and neither OK nor Cancel touches them.
#include "settings/OptionsChoosers.h"
#include "settings/SyncConnection.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QThread;

namespace Ui {
class TOptionsForm;
}

namespace karvel {

class CredentialStore;
class ImageList;
class MessageBoxes;
struct PrintColumns;
struct Settings;

class TOptionsForm : public QDialog
{
    Q_OBJECT
public:
    // Without `choosers` the dialog uses the desktop's file and font dialogs.
    TOptionsForm(Settings& settings, PrintColumns& printColumns, const ImageList& smallFolders,
                 OptionsChoosers* choosers = nullptr, QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // What OK rebuilds after storing the category names, in this order: the
    // contact editor's category list and the main window's Jump box.
    void SetCategoryListRebuilders(std::function<void()> editorList, std::function<void()> jumpBox);

    // The Synchronize page's helpers: where OK stores the password, how
    // "Test connection" tries the account (on a thread of its own), and the
    // boxes that report a password that could not be stored and ask about a
    // certificate the system does not trust. Without them the page cannot
    // store a password or test.
    void SetSyncServices(CredentialStore* passwords, ConnectionTester tester, MessageBoxes* boxes);
    // True while "Test connection" waits for the server.
    bool TestingConnection() const { return tester_ != nullptr; }
    // The certificate fingerprint the page stores at OK.
    const std::string& TrustedCertificate() const { return trustedCertificate_; }

    // Turns the notebook to the page with this caption; false if none has it.
    bool ShowPage(const QString& caption);

    // The font choice of this opening (copied from the settings by FormShow,
    // back into them by OK).
    const PrintFontChoice& FontChoice() const { return font_; }

    // Handlers.
    void FormShow();
    void CheckBox1Click();
    void CheckBox2Click();
    void Edit2Change();
    void CheckBox3Click();
    void ComboBox1Change();
    void Edit5Change();
    void CheckBox10Click();
    void CheckBox6Click(QCheckBox* sender);
    void Edit7Change();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Edit9Change();
    void Edit24Change(); // URL, user name, password, CheckBox11
    void Button6Click(); // "Test connection"
    void ComboBox4Change(int index);
    void Button1Click();

    // Controls, under their form names.
    QTabWidget* TabbedNotebook1() const;
    QPushButton* Button1() const;
    QPushButton* Button2() const;
    QPushButton* Button(int number) const;       // Button1 .. Button5
    QLineEdit* Edit(int number) const;           // Edit1 .. Edit26
    QCheckBox* CheckBox(int number) const;       // CheckBox1 .. CheckBox11
    QComboBox* ComboBox(int number) const;       // ComboBox1 .. ComboBox4
    QRadioButton* RadioButton(int number) const; // RadioButton1, RadioButton2
    QLabel* Label(int number) const;             // Label1 .. Label19
    QLabel* Image(int number) const;             // Image1 .. Image15

signals:
    // "Test connection" has its answer on the page.
    void ConnectionTested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The ten controls that follow "Enable Dial-up".
    std::array<QWidget*, 10> ModemControls() const;
    void ShowFontChoice();
    void ChooseProgram(QLineEdit* entry);
    void EnableOK();
    void ShowConnectionCheck(const ConnectionCheck& check);
    CardDavAccount AccountOnPage(bool withStoredPassword);

    Settings& settings_;
    PrintColumns& printColumns_;
    const ImageList& smallFolders_;
    std::unique_ptr<OptionsChoosers> ownChoosers_;
    OptionsChoosers& choosers_;
    std::unique_ptr<Ui::TOptionsForm> ui_;
    PrintFontChoice font_;
    std::function<void()> rebuildEditorList_;
    std::function<void()> rebuildJumpBox_;
    CredentialStore* passwords_ = nullptr;
    ConnectionTester testConnection_;
    MessageBoxes* boxes_ = nullptr;
    QThread* tester_ = nullptr; // the running "Test connection"
    std::string trustedCertificate_;
};

} // namespace karvel
