#pragma once
// The main window: the list of contacts in four styles, the menus, the tool
// bar, the quick find bar and the status line. Its handlers are spread over a
// few files by concern (TForm1.cpp start-up and frame, TForm1View.cpp list
// view and command state, TForm1Sort.cpp sorting, TForm1Items.cpp,
// TForm1Find.cpp, TForm1Tools.cpp, TForm1Dial.cpp, TForm1Options.cpp).
#include "common/ImageList.h"
#include "common/MessageBoxes.h"
#include "common/PrintColumns.h"
#include "mainwindow/BackgroundFingerprint.h"
#include "mainwindow/PreparedCollation.h"
#include "settings/Settings.h"
#include "store/ContactList.h"
#include "store/FileFingerprint.h"
#include "store/StatusLine.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

class QAction;
class QCloseEvent;
class QResizeEvent;
class QShowEvent;
class QComboBox;
class QEvent;
class QFrame;
class QKeyEvent;
class QLockFile;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPainter;
class QPoint;
class QRect;
class QStatusBar;
class QToolButton;
class QWidget;

namespace Ui {
class TForm1;
}

namespace karvel {

class CredentialStore;
class AddressBook;
struct CardDavAccount;
class ListView;
class ContactListModel;
class EarlyPhonebookLoad;
class Collation;
class HelpWindow;
class TEditForm;
class TOptionsForm;
class TDialForm;
class TPasswordForm;
class TAboutDialog;

// The Import dialog's filter (counted from 1) whose pattern is the file's
// extension, case ignored; 0 when none is.
int ImportFilterIndexFor(const QString& fileName);

// Where a main window finds its files and how it asks the user. Tests give
// a temporary program folder, settings file and recording message boxes.
struct TForm1Environment
{
    QString
        ProgramFolder; // the folder of KRV36.KRV, KRV36.HLP and the picture files, no trailing '/'
    std::string SettingsPath; // the full path of KRV36.INI
    // The folder of KRV36.KRV and the picture files when they are not kept
    // beside the program (an installed program); empty: the program folder.
    QString PhonebookFolder;
    // The help file when it is not beside the program; empty: beside it.
    QString HelpFilePath;
    MessageBoxes* Boxes = nullptr;
    // Sees every status line update as it is made (tests follow a load with it).
    std::function<void(int panel, const std::string& text)> StatusTrace;
    // Where the password of the address book is kept; none: the program
    // object gives the desktop's keyring.
    class CredentialStore* Passwords = nullptr;
    // The phone book as the program began to read it before the window was
    // built; the start-up takes its contacts when they are sound. None: the
    // start-up reads the file itself.
    EarlyPhonebookLoad* EarlyLoad = nullptr;
};

class TForm1 : public QMainWindow, public ::karvel::StatusLine
{
    Q_OBJECT

public:
    // Builds the window and runs FormCreate (an error there is shown by the
    // error report; the window stays usable).
    TForm1(Settings& settings, const TForm1Environment& environment, QWidget* parent = nullptr);
    ~TForm1() override;

    // The folder of the running executable, from /proc/self/exe.
    static QString ExecutableFolder();

    // --- the data the other windows share ---
    ContactList Contacts;
    Settings& Config;
    WindowRecord Window; // the window record as last read or written
    ::karvel::PrintColumns PrintColumns;
    ImageList SmallFolders{QSize(16, 16)};
    ImageList SmallIcons{QSize(16, 16)};
    ImageList LargeIcons{QSize(32, 32)};
    QString ProgramFolder;
    QString PhonebookFolder; // of KRV36.KRV and the picture files, no trailing '/'
    QString PhonebookPath;
    QString HelpFilePath;
    std::string SettingsPath;
    bool FirstShow = true;
    int SavedViewStyle = 0;
    MessageBoxes& Boxes;
    std::function<void(int panel, const std::string& text)> StatusTrace;

    // The other windows, attached by the program object after their creation.
    TEditForm* EditForm = nullptr;
    TOptionsForm* OptionsForm = nullptr;
    TDialForm* DialForm = nullptr;
    TPasswordForm* PasswordForm = nullptr;
    TAboutDialog* AboutDialog = nullptr;

    // --- components (object names as in the form) ---
    QMenu* File1 = nullptr;
    QAction* New1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Duplicate1 = nullptr;
    QAction* Edit2 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Print1 = nullptr;
    QAction* Close1 = nullptr;
    QMenu* Edit1 = nullptr;
    QAction* Dial1 = nullptr;
    QAction* CopyccMailformat1 = nullptr;
    QAction* CopyccFaxformat1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* InvertSelection1 = nullptr;
    QMenu* View1 = nullptr;
    QAction* Toolbar1 = nullptr;
    QAction* StatusBar1 = nullptr;
    QAction* QuickFindBar1 = nullptr;
    QAction* LargeIcons1 = nullptr;
    QAction* SmallIcons1 = nullptr;
    QAction* List1 = nullptr;
    QAction* Details1 = nullptr;
    QMenu* ArrangeIcons1 = nullptr;
    QAction* byName1 = nullptr;
    QAction* byCompany1 = nullptr;
    QAction* byCategory1 = nullptr;
    QAction* AutoArrange1 = nullptr;
    QMenu* Tools1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* Import1 = nullptr;
    QAction* Export1 = nullptr;
    QAction* Options1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* HelpTopics1 = nullptr;
    QAction* About1 = nullptr;

    QWidget* Toolbar = nullptr;
    QToolButton* SpeedButton1 = nullptr;    // New
    QToolButton* ExplorerButton2 = nullptr; // Edit
    QToolButton* SpeedButton2 = nullptr;    // Delete
    QToolButton* SpeedButton3 = nullptr;    // Save
    QToolButton* SpeedButton4 = nullptr;    // Print
    QToolButton* ExplorerButton5 = nullptr; // Dial
    QToolButton* ExplorerButton6 = nullptr; // Mail clip
    QToolButton* ExplorerButton7 = nullptr; // Fax clip
    QToolButton* SpeedButton5 = nullptr;    // Large icons, Tag 0
    QToolButton* SpeedButton6 = nullptr;    // Small, Tag 1
    QToolButton* SpeedButton7 = nullptr;    // List, Tag 2
    QToolButton* SpeedButton8 = nullptr;    // Details, Tag 3

    QWidget* QuickFindBar = nullptr;
    QLabel* Label1 = nullptr;       // "Find:"
    QLineEdit* Edit3 = nullptr;     // the quick find box
    QLabel* Label2 = nullptr;       // "In:"
    QComboBox* ComboBox1 = nullptr; // "Name" / "Company"
    QFrame* Bevel1 = nullptr;
    QLabel* Label3 = nullptr;       // "Jump:"
    QComboBox* ComboBox2 = nullptr; // the Jump box

    ListView* ListView1 = nullptr;
    ContactListModel* Model = nullptr;
    QStatusBar* StatusLine = nullptr;
    QMenu* PopupMenu1 = nullptr; // its entries are made and prepared in TForm1Find.cpp

    // --- start-up, shutdown, frame (TForm1.cpp) ---
    void FormCreate();
    void FormShow();
    void FormResize();
    // Writes the settings, then the phone book when Modified. False (after the
    // error report) when a step failed and the window must stay open.
    bool FormClose();
    void Close1Click();
    void HelpTopics1Click();
    void LoadSettings();
    void SaveSettings();
    // Reads the phone book into the empty list (conversion notice included).
    void OpenPhonebook(const QString& path);
    // The bulk-load steps around OpenPhonebook used by the start-up and by
    // the start-up after a correct password.
    void LoadPhonebookAtStartup();
    void Save1Click();
    void UpdateStatusLine(int panel, const std::string& text) override;
    void UpdateMessage();
    void DisplayHint(const QString& hint);
    QString StatusText(int panel) const;
    // True once FormClose has let the window close.
    bool WasClosed() const { return closed_; }

    // A long operation (load, save, import, export, sort, print) runs: the
    // busy cursor shows and the commands that change or save contacts are
    // refused until it ends. Guards nest.
    class LongOperation
    {
    public:
        explicit LongOperation(TForm1& form);
        ~LongOperation();
        LongOperation(const LongOperation&) = delete;
        LongOperation& operator=(const LongOperation&) = delete;

    private:
        TForm1& form_;
    };
    // The busy cursor alone, for work that is not a long operation.
    class LongOperationCursor
    {
    public:
        explicit LongOperationCursor(TForm1& form);
        ~LongOperationCursor();
        LongOperationCursor(const LongOperationCursor&) = delete;
        LongOperationCursor& operator=(const LongOperationCursor&) = delete;
    };
    // The normal cursor while a message box waits in the middle of a long
    // operation.
    class CursorPause
    {
    public:
        CursorPause();
        ~CursorPause();
        CursorPause(const CursorPause&) = delete;
        CursorPause& operator=(const CursorPause&) = delete;
    };
    bool Busy() const { return busyDepth_ > 0; }
    // Handlers that change or save contacts return at once when this is true.
    bool CommandRefused() const { return Busy(); }
    // Runs a handler the way a command runs: an error leaving it is shown by
    // the application-wide error report.
    template <class F> void RunCommand(F&& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            ReportError(e);
        }
    }
    void ReportError(const std::exception& e);

    // --- list view and command state (TForm1View.cpp) ---
    void ChangeView(QObject* Sender); // the style is Sender's "Tag" property
    void SetViewStyle(int style);     // what ChangeView does for one Tag
    int ViewStyle() const;
    void Toolbar1Click();
    void StatusBar1Click();
    void QuickFindBar1Click();
    void ListView1Change();
    void SelectAll1Click();
    void InvertSelection1Click();
    void ListView1DblClick();
    // Right click on the list: PopupMenu1Popup, then PopupMenu1 at `globalPos`.
    void ListView1ContextPopup(const QPoint& globalPos);
    // Applies the list's pending selection and focus changes to the view and
    // runs ListView1Change once; they are applied by themselves on the next
    // turn of the event loop, this is for code that needs the result at once.
    void FlushListChanges();

    // --- sorting and arranging (TForm1Sort.cpp) ---
    void byName1Click();
    void byCompany1Click();
    void byCategory1Click();
    void ListView1ColumnClick(int column);
    void AutoArrange1Click();
    // The sort of a kind (0 name, 1 company, 2 category) with its check mark.
    void SortBy(int kind);

    // --- items (TForm1Items.cpp) ---
    void New1Click();
    void Edit2Click();
    void Delete1Click();
    void Duplicate1Click();
    void SetupItems(); // called once by the constructor
    // --- end items ---

    // --- find (TForm1Find.cpp) ---
    void Find1Click();
    void FindDialog1Find();
    void Edit3Change();
    void ComboBox2Change();
    void ComboBox2DrawItem(QPainter* painter, const QRect& rect, int index, bool selected);
    void PopupMenu1Popup();
    // Fills the Jump box from the category names (first showing, Options OK).
    void RebuildJumpBox();
    // The shortcut-key routing; true when the key was used up.
    bool RouteShortcutKey(QObject* target, QKeyEvent* event);
    // Return on the list (Properties) and Shift+F10 (the popup, as the Menu
    // key); true when the key was used up.
    bool RouteListKey(QObject* target, QKeyEvent* event);
    void SetupFind(); // called once by the constructor
    // The find dialog, made once by SetupFind; it keeps its text and Match
    // case for the run.
    class FindDialog* FindDialog1 = nullptr;
    // The popup's entries by position: 0 Dial2, 1 MailClip1, 2 FaxClip1,
    // 3 N13, 4 New2, 5 Delete2, 6 Duplicate2, 7 Properties1, 8 N14, 9 the
    // submenu ViewSub, 10 the submenu ArrangeSub.
    QAction* PopupEntry(int position) const;
    QAction* Dial2 = nullptr;
    QAction* MailClip1 = nullptr;
    QAction* FaxClip1 = nullptr;
    QAction* N13 = nullptr;
    QAction* New2 = nullptr;
    QAction* Delete2 = nullptr;
    QAction* Duplicate2 = nullptr;
    QAction* Properties1 = nullptr;
    QAction* N14 = nullptr;
    QMenu* ViewSub = nullptr;
    QAction* LargeIcons3 = nullptr; // Tag 0
    QAction* SmallIcons2 = nullptr; // Tag 1
    QAction* List2 = nullptr;       // Tag 2
    QAction* Details2 = nullptr;    // Tag 3
    QMenu* ArrangeSub = nullptr;
    QAction* byName2 = nullptr;
    QAction* byCompany2 = nullptr;
    QAction* byCategory2 = nullptr;
    QAction* N9 = nullptr;
    QAction* AutoArrange2 = nullptr;
    // Runs the command that PopupMenu1Popup last gave `entry`, when the
    // entry is enabled (hidden or not); false when nothing ran.
    bool RunPopupEntry(QAction* entry);
    // The entry's enabled state as the preparation left it; unlike the
    // action's own, it stays on while the entry is hidden.
    bool PopupEntryEnabled(QAction* entry) const;
    struct FindParts;
    std::shared_ptr<FindParts> FindState;
    // --- end find ---

    // --- tools (TForm1Tools.cpp) ---
    void Import1Click();
    // The import of Import1Click once the file is chosen, with the filter
    // (counted from 1) that was left selected.
    void ImportFile(const QString& fileName, int filterIndex);
    // `karvel FILE`: imports the file as Import1Click would with the filter
    // that its extension names (.csv, .tsv); an error box for any other.
    void ImportFromCommandLine(const QString& fileName);
    void Export1Click();
    void ImportVCard(const std::string& path); // Import1Click for a vCard file
    void FocusImportedContacts(int added);     // the list takes the keys after an import
    void Print1Click();
    void CopyccMailformat1Click();
    void CopyccFaxformat1Click();
    void SetupTools(); // called once by the constructor
    // Mail Clip and Fax Clip differ only in the template and the program.
    void RunClip(const std::string& tmpl, const std::string& programSetting);
    // The file dialogs, the print dialog and the program launcher of these
    // commands: the desktop's own, made by SetupTools; a test may put its own
    // in their place.
    class FileDialogs* FileDialogs1 = nullptr;
    class PrintDialogs* PrintDialog1 = nullptr;
    class ProgramLauncher* Launcher = nullptr;
    // The filter last chosen in the open and in the save dialog, for the run.
    int OpenDialog1FilterIndex = 1;
    int SaveDialog1FilterIndex = 1;
    // The desktop's dialogs and launcher, and the printer, kept for the run.
    struct ToolsParts;
    std::shared_ptr<ToolsParts> Tools;
    // --- end tools ---

    // --- dial (TForm1Dial.cpp) ---
    void Dial1Click();
    // Sends the dial command for the selected contact; true when the port
    // took it, and then the port stays open until the dialog hangs up.
    bool DialSelectedContact();
    void SetupDial(); // called once by the constructor
    // The wait for the modem between opening the port and dialing (one to
    // two seconds, the window stays responsive); a test may put a shorter one.
    void (*DialPause)() = nullptr;
    // --- end dial ---

    // --- options, about, password (TForm1Options.cpp) ---
    void Options1Click();
    void About1Click();
    // The application's message hook (restore from minimised); true when the
    // event was used up.
    bool CheckRestore(QObject* watched, QEvent* event);
    void SetupOptions(); // called once by the constructor
    // The password steps of the start-up, run by the program object once the
    // prompt exists: with a password enabled, the prompt comes first; a
    // correct entry shows the window and loads the phone book, a wrong one
    // closes the window the normal way.
    void PasswordStartup();
    // True once a wrong entry at start-up has refused the program: the
    // window must not be shown, even if writing the settings failed.
    bool StartupRefused = false;
    // Restore protection: while the window is minimised with the restore
    // guarded, a blank cover hides its contents and its controls are
    // disabled; a correct entry takes it away.
    bool RestoreProtected() const;
    void CoverContents(bool on);
    bool ContentsCovered() const { return coverOn_; }
    QWidget* RestoreCover = nullptr;

private:
    bool AskOnRestore();
    bool coverOn_ = false;
    bool minimizedSeen_ = false;
    QWidgetList coverDisabled_;
    QPointer<QWidget> coverFocus_; // where the keyboard focus was when the cover came

public:
    // --- end options ---

    // --- guarding the phone book (TForm1Guard.cpp) ---
    // True when another Karvel holds the phone book and the user chose to
    // look at it here: nothing is written, the title says "(read-only)".
    bool ReadOnly = false;
    // Takes the lock on the phone book for the run and then clears away the
    // temporaries of interrupted saves. When another Karvel holds it, asks
    // whether to open it read-only; false when the user chose to quit.
    bool TakePhonebookLock();
    void RemoveLeftovers();
    // Saves the phone book unless another program changed the file since it
    // was read and the user, asked when `mayAsk`, keeps it; the other
    // version is kept as KRV36.KRV.<date-time> first. False when not saved.
    bool SavePhonebookGuarded(bool mayAsk, ::karvel::StatusLine& status);
    // The program is ending through exit() while the window is open (the
    // display went away): writes what a close would, with the core alone.
    void SaveOnExitPath() noexcept;
    // The phone book as last read or written here; waits for its digest.
    FileFingerprint LoadedFingerprint();
    // --- end guarding ---

    // --- synchronisation with an address book on a server (TForm1Sync.cpp) ---
    QAction* Synchronize1 = nullptr;
    void Synchronize1Click();
    // The sync of the start-up and the one of the close, when the settings
    // ask for them. The close waits for its sync (and for one running).
    void SyncAtStartup();
    void SyncAtClose();
    // True while a sync runs: a second one and Import are refused; the list
    // can be edited until the results arrive.
    bool Synchronizing() const;
    // True (after telling the user) while a sync runs: for the commands that
    // bring many contacts in at once.
    bool RefusedWhileSynchronizing();
    // Where the password of the address book is kept: the desktop's keyring
    // in the program, a stand-in in tests (from the environment).
    CredentialStore* Passwords = nullptr;
    // Opens the account's address book; called on the sync's own thread.
    std::function<std::unique_ptr<AddressBook>(const CardDavAccount&)> OpenAddressBook;
    // The side file of the phone book: read after each load, written with
    // each save while an address book is set up.
    void ReadSyncSideFile();
    void WriteSyncSideFile();
    void SetupSync(); // called once by the constructor
    // Starts a sync; `automatic` when the settings asked for it rather than
    // the user (only conflicts and errors then take a message box).
    void StartSync(bool automatic);
    // The run's end, on the window's thread: the outcome applied, the phone
    // book and its side file saved, the summary or the error shown.
    void FinishSync();
    void AskAboutEmptiedServer(int contacts);
    struct SyncParts;
    std::shared_ptr<SyncParts> Sync;
    // --- end synchronisation ---

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildForm();
    void LayOutQuickFindBar();
    void ShowPendingCount();
    void SetCountText(const QString& text);
    void ConnectCommands();
    void LoadPictures();
    void ApplyWindowRecord();
    void PlaceWindow(const QRect& bounds);
    void CheckPlacement(int attempt);
    void TakeWindowRecord();
    void SetBarsFromChecks();

    // Notes the file's state now and digests it on a thread of its own, so
    // that neither the load nor the save waits for reading it once more;
    // before a load, once the list has been painted.
    void TakeLoadedFingerprint(bool beforeLoad = false);

    std::unique_ptr<Ui::TForm1> ui_;
    std::unique_ptr<QLockFile> lock_;
    std::string phonebookFile_; // PhonebookPath as the system's file name
    BackgroundFingerprint loaded_;
    bool loading_ = false; // the list is being filled from the file
    // The early read of the phone book, until the start-up used or dropped it.
    EarlyPhonebookLoad* earlyLoad_ = nullptr;
    bool TakeEarlyLoad(EarlyPhonebookLoad& early);
    PreparedCollation collation_;
    HelpWindow* help_ = nullptr;
    long long repaintAt_ = -1; // CoarseMilliseconds() of the last repaint; -1 none yet
    QLabel* panel0_ = nullptr;
    QLabel* panel1_ = nullptr;
    std::string pendingCount_; // panel 0's text not yet on the label
    bool countPending_ = false;
    int busyDepth_ = 0;
    int refuseInput_ = 0;
    bool closed_ = false;
    bool closing_ = false;
    bool formShown_ = false;
    QRect recordBounds_; // the bounds read (within range), written back while untouched
    QRect placedBounds_; // where the window was put, to tell whether the user moved it
    bool placementChecked_ = false;
};

} // namespace karvel
