// The main window's start-up, shutdown and frame: building the form, the
// pictures, the settings, loading and saving the phone book, the status line
// and the hints.
#include "mainwindow/TForm1.h"

#include "common/AnsiQt.h"
#include "mainwindow/Collation.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/DetailsTable.h"
#include "mainwindow/EarlyPhonebookLoad.h"
#include "mainwindow/HelpWindow.h"
#include "mainwindow/IconGridView.h"
#include "mainwindow/ListView.h"
#include "mainwindow/ToolbarIcons.h"
#include "mainwindow/WindowPlacement.h"
#include "store/PhonebookFile.h"
#include "store/PhonebookFolder.h"
#include "ui_TForm1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

// Qt resources of a static library have to be registered by name, outside
// any namespace.
static void InitKarvelResources()
{
    Q_INIT_RESOURCE(karvel);
}

namespace karvel {
namespace {

// How often a long operation lets the window repaint.
constexpr int RepaintIntervalMs = 30;

// Milliseconds of the system's coarse monotonic clock, which ticks every few
// milliseconds: reading it costs a few nanoseconds against some tens for the
// precise clock, and a load of a million records asks it a million times.
long long CoarseMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const char* const ConversionNotice =
    "V. 2.00 database structure was changed to accommodate a new notes field. For this reason it "
    "is not compatible with V. 1.00. Now the program will automatically update the database to "
    "V. 2.00. When you press the OK button, the update process will begin.";

const char* const UncertainLayoutQuestion =
    "The phone book \"%1\" is damaged: its records fit neither the V. 2.00 nor the V. 1.00 "
    "layout exactly, so it cannot be told for certain which version wrote it.\n\nConvert it "
    "from V. 1.00 to V. 2.00? The converted contacts replace the file when the phone book is "
    "next saved. Choose No to read it as a V. 2.00 phone book.";

// The user's input while a long operation lets the window repaint: it is
// dropped, so no command can change or save contacts halfway through the
// operation. Painting, resizing, timers and scrolling with the wheel go on.
bool IsRefusedInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Close:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// The rectangle around all screens; without any screen, the largest that
// the display protocol can address.
QRect DesktopBounds()
{
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    return desktop.isEmpty() ? QRect(0, 0, 32767, 32767) : desktop;
}

} // namespace

TForm1::TForm1(Settings& settings, const TForm1Environment& environment, QWidget* parent)
    : QMainWindow(parent), Config(settings), ProgramFolder(environment.ProgramFolder),
      PhonebookFolder(environment.PhonebookFolder.isEmpty() ? environment.ProgramFolder
                                                            : environment.PhonebookFolder),
      HelpFilePath(environment.HelpFilePath), SettingsPath(environment.SettingsPath),
      Boxes(*environment.Boxes), StatusTrace(environment.StatusTrace),
      ui_(std::make_unique<Ui::TForm1>())
{
    InitKarvelResources();
    BuildForm();
    ConnectCommands();
    SetupItems();
    SetupFind();
    SetupTools();
    SetupDial();
    SetupOptions();
    Passwords = environment.Passwords;
    earlyLoad_ = environment.EarlyLoad;
    SetupSync();
    try {
        FormCreate();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

TForm1::~TForm1()
{
    if (qApp)
        qApp->removeEventFilter(this);
    Contacts.Bind(nullptr);
}

void TForm1::BuildForm()
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Form1"));
    move(328, 204); // the initial bounds; the settings may replace them
#define KARVEL_TAKE(name) name = ui_->name;
    KARVEL_TAKE(File1)
    KARVEL_TAKE(New1)
    KARVEL_TAKE(Delete1)
    KARVEL_TAKE(Duplicate1)
    KARVEL_TAKE(Edit2)
    KARVEL_TAKE(Save1)
    KARVEL_TAKE(Print1)
    KARVEL_TAKE(Close1)
    KARVEL_TAKE(Edit1)
    KARVEL_TAKE(Dial1)
    KARVEL_TAKE(CopyccMailformat1)
    KARVEL_TAKE(CopyccFaxformat1) KARVEL_TAKE(SelectAll1) KARVEL_TAKE(InvertSelection1) KARVEL_TAKE(
        View1) KARVEL_TAKE(Toolbar1) KARVEL_TAKE(StatusBar1) KARVEL_TAKE(QuickFindBar1)
        KARVEL_TAKE(LargeIcons1) KARVEL_TAKE(SmallIcons1) KARVEL_TAKE(List1) KARVEL_TAKE(Details1)
            KARVEL_TAKE(ArrangeIcons1) KARVEL_TAKE(byName1) KARVEL_TAKE(byCompany1) KARVEL_TAKE(
                byCategory1) KARVEL_TAKE(AutoArrange1) KARVEL_TAKE(Tools1) KARVEL_TAKE(Find1)
                KARVEL_TAKE(Import1) KARVEL_TAKE(Export1) KARVEL_TAKE(Options1) KARVEL_TAKE(Help1)
                    KARVEL_TAKE(HelpTopics1) KARVEL_TAKE(About1) KARVEL_TAKE(Toolbar)
                        KARVEL_TAKE(SpeedButton1) KARVEL_TAKE(ExplorerButton2)
                            KARVEL_TAKE(SpeedButton2) KARVEL_TAKE(SpeedButton3)
                                KARVEL_TAKE(SpeedButton4) KARVEL_TAKE(ExplorerButton5)
                                    KARVEL_TAKE(ExplorerButton6) KARVEL_TAKE(ExplorerButton7)
                                        KARVEL_TAKE(SpeedButton5) KARVEL_TAKE(SpeedButton6)
                                            KARVEL_TAKE(SpeedButton7) KARVEL_TAKE(SpeedButton8)
                                                KARVEL_TAKE(QuickFindBar) KARVEL_TAKE(Label1)
                                                    KARVEL_TAKE(Edit3) KARVEL_TAKE(Label2)
                                                        KARVEL_TAKE(ComboBox1) KARVEL_TAKE(Bevel1)
                                                            KARVEL_TAKE(Label3)
                                                                KARVEL_TAKE(ComboBox2)
                                                                    KARVEL_TAKE(ListView1)
                                                                        KARVEL_TAKE(StatusLine)
#undef KARVEL_TAKE

    {
        // The program's icon: a card file, olive transparent like every picture.
        ImageList icon(QSize(32, 32));
        icon.LoadStrip(QImage(QStringLiteral(":/karvel/Karvel.bmp")));
        setWindowIcon(QIcon(icon.Picture(0)));
        QApplication::setWindowIcon(windowIcon());
    }

    // The status line: panel 0 holds counts, panel 1 the running operation
    // or the hint.
    panel0_ = new QLabel(StatusLine);
    panel0_->setObjectName(QStringLiteral("StatusPanel0"));
    panel0_->setFrameShape(QFrame::Panel);
    panel0_->setFrameShadow(QFrame::Sunken);
    // 150 pixels, or as wide as the desktop's font needs for the counts of a
    // large phone book, so that "selected" is not cut off.
    const QFontMetrics countFont(panel0_->font());
    const int countWidth =
        countFont.horizontalAdvance(QStringLiteral("00000 object(s), 00000 selected")) +
        2 * panel0_->frameWidth() + 2 * countFont.horizontalAdvance(QLatin1Char('x'));
    panel0_->setFixedWidth(std::max(150, countWidth));
    panel1_ = new QLabel(StatusLine);
    panel1_->setObjectName(QStringLiteral("StatusPanel1"));
    panel1_->setFrameShape(QFrame::Panel);
    panel1_->setFrameShadow(QFrame::Sunken);
    panel1_->setMinimumWidth(1);
    StatusLine->addWidget(panel0_);
    StatusLine->addWidget(panel1_, 1);
    StatusLine->setFixedHeight(std::max(19, StatusLine->sizeHint().height()));

    Model = new ContactListModel(Contacts, this);
    Model->SetCategoryNames(&Config.CategoryNames);
    ListView1->SetModel(Model, &Contacts);
    ListView1->SetPictures(&LargeIcons, &SmallIcons);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

    // The style buttons and items carry the style number as their Tag.
    SpeedButton5->setProperty("Tag", 0);
    SpeedButton6->setProperty("Tag", 1);
    SpeedButton7->setProperty("Tag", 2);
    SpeedButton8->setProperty("Tag", 3);

    // Radio items show a bullet; the handlers keep each group exclusive
    // themselves, and "none checked" stays possible.
    auto group = [this](std::initializer_list<QAction*> actions) {
        auto* g = new QActionGroup(this);
        g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (QAction* a : actions)
            g->addAction(a);
    };
    group({LargeIcons1, SmallIcons1, List1, Details1});
    group({byName1, byCompany1, byCategory1});

    // The menus' separators, by name in menu order.
    const std::pair<QMenu*, std::vector<const char*>> separators[] = {
        {File1, {"N6", "N1", "N3"}}, {Edit1, {"N7"}},         {View1, {"N2", "N4"}},
        {ArrangeIcons1, {"N5"}},     {Tools1, {"N8", "N11"}}, {Help1, {"N10"}}};
    for (const auto& [menu, names] : separators) {
        std::size_t next = 0;
        for (QAction* a : menu->actions())
            if (a->isSeparator() && next < names.size())
                a->setObjectName(QString::fromLatin1(names[next++]));
    }

    // A highlighted menu title shows its hint like any item.
    for (QMenu* menu : {File1, Edit1, View1, ArrangeIcons1, Tools1, Help1})
        menu->menuAction()->setStatusTip(menu->statusTip());
    LayOutQuickFindBar();
    SetToolbarIcons(*this);
    ComboBox1->setCurrentIndex(0);
}

// The bar's controls stand where the form puts them; a label or the In box
// wider than its room in the desktop's font pushes the controls after it to
// the right rather than being cut.
void TForm1::LayOutQuickFindBar()
{
    QWidget* row[] = {Label1, Edit3, Label2, ComboBox1, Bevel1, Label3, ComboBox2};
    int shift = 0;
    int previousRight = 0;
    for (QWidget* w : row) {
        QRect g = w->geometry().translated(shift, 0);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            g.setWidth(std::max(g.width(), label->sizeHint().width()));
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        if (w == ComboBox1)
            g.setWidth(std::max(g.width(), ComboBox1->sizeHint().width()));
        if (g.left() < previousRight + 2 && w != row[0]) {
            shift += previousRight + 2 - g.left();
            g.moveLeft(previousRight + 2);
        }
        w->setGeometry(g);
        previousRight = g.right() + 1;
    }
}

QString TForm1::ExecutableFolder()
{
    // The folder of the program file itself, not of a link to it.
    QFileInfo exe(QStringLiteral("/proc/self/exe"));
    QString target = exe.symLinkTarget();
    if (target.isEmpty())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(target).absolutePath();
}

// --- start-up ---

void TForm1::FormCreate()
{
    // Whichever way the start-up goes, an early read it did not take is
    // stopped and dropped here: a refused start, a password still to be
    // entered, a missing file or an error keep none of its contacts.
    struct DropEarlyLoad
    {
        EarlyPhonebookLoad*& early;
        ~DropEarlyLoad()
        {
            if (EarlyPhonebookLoad* left = std::exchange(early, nullptr))
                left->Discard();
        }
    } dropEarlyLoad{earlyLoad_};
    LongOperationCursor cursor(*this);
    collation_.Prepare();           // while the phone book loads
    qApp->installEventFilter(this); // the hint handler and the message hook
    LoadPictures();
    QString folder = PhonebookFolder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    PhonebookPath = folder + QStringLiteral("/KRV36.KRV");
    if (HelpFilePath.isEmpty()) {
        QString programFolder = ProgramFolder;
        while (programFolder.size() > 1 && programFolder.endsWith(QLatin1Char('/')))
            programFolder.chop(1);
        HelpFilePath = programFolder + QStringLiteral("/KRV36.HLP");
    }
    phonebookFile_ = ToLocalPath(PhonebookPath);
    if (!TakePhonebookLock()) {
        StartupRefused = true; // the user chose to quit: nothing is read or written
        return;
    }
    Contacts.Modified = false;
    LoadSettings();
    SetBarsFromChecks();
    if (!QFileInfo::exists(PhonebookPath)) {
        TakeLoadedFingerprint(); // a file that appears later is another program's
        for (QAction* a : {Duplicate1, Dial1, CopyccMailformat1, CopyccFaxformat1, Edit2, Delete1})
            a->setEnabled(false);
        return;
    }
    if (!Config.PasswordEnabled) {
        show(); // the progress of the load is visible
        LoadPhonebookAtStartup();
    }
    // With a password the prompt loads the phone book after a correct entry.
}

void TForm1::LoadPhonebookAtStartup()
{
    Contacts.SetAllocBy(1024);
    Contacts.SetHidden(true);
    SavedViewStyle = ViewStyle();
    ListView1->SetViewStyle(2);
    // Whatever happens, the list comes back in its style and visible.
    struct Restore
    {
        TForm1& form;
        ~Restore()
        {
            form.Contacts.SetAllocBy(0);
            form.ListView1->SetViewStyle(form.SavedViewStyle);
            form.Contacts.SetHidden(false);
        }
    } restore{*this};
    OpenPhonebook(PhonebookPath);
    ListView1->setFocusToView();
    if (Contacts.Count() > 0)
        Contacts.SetFocused(0, true);
    Model->Flush();
}

void TForm1::OpenPhonebook(const QString& path)
{
    LongOperation busy(*this);
    const std::string file = ToLocalPath(path);
    loading_ = true;
    struct Loaded
    {
        bool& loading;
        ~Loaded() { loading = false; }
    } loaded{loading_};
    if (EarlyPhonebookLoad* early = std::exchange(earlyLoad_, nullptr)) {
        if (file == phonebookFile_ && file == early->Path() && TakeEarlyLoad(*early)) {
            ReadSyncSideFile();
            return;
        }
        early->Discard();
    }
    // Taken before the load: a change made while it runs shows at the save.
    if (file == phonebookFile_)
        TakeLoadedFingerprint(true);
    const LayoutChoice layout =
        QFileInfo::exists(path)
            ? RecognisePhonebookLayout(file, Config.NeedRefresh, &Contacts.Workers())
            : LayoutChoice{};
    bool convert = layout.Layout == PhonebookLayout::Version1;
    if (convert) {
        // The notice waits for the user with the normal cursor.
        CursorPause pause;
        // A conversion rewrites the file at the next save: when the file
        // itself did not show its layout, the user decides.
        if (!layout.Certain)
            convert = Boxes.Confirm(this, QString::fromLatin1(UncertainLayoutQuestion).arg(path));
        if (convert)
            Boxes.Information(this, QString::fromLatin1(ConversionNotice));
    }
    if (convert) {
        ConvertPhonebook(Contacts, file, *this);
        Contacts.Modified = true;
    } else {
        LoadPhonebook(Contacts, file, *this);
    }
    if (file == phonebookFile_)
        ReadSyncSideFile();
}

// The contacts of the early read, with the status line of a load: its name,
// the count while the read is still running, the final count. A read that
// is not taken shows nothing unless it had begun on the contacts.
bool TForm1::TakeEarlyLoad(EarlyPhonebookLoad& early)
{
    std::optional<OperationText> operation;
    const auto loadingShown = [&] {
        if (!operation)
            operation.emplace(*this, "Loading phonebook");
    };
    FileFingerprint noted;
    const bool taken = early.Deliver(
        Contacts, noted,
        [&](long long read) {
            if (read == 0)
                return;
            loadingShown();
            UpdateStatusLine(0, ObjectCountText(read));
        },
        RepaintIntervalMs);
    if (!taken)
        return false;
    if (const EarlyColumnFit* fit = early.ColumnFit())
        ListView1->TakeMeasuredWidest(fit->Advances(), fit->Widest());
    loaded_.TakeAfterPaint(
        phonebookFile_, noted,
        {ListView1->IconView()->viewport(), ListView1->DetailsView()->viewport()});
    loadingShown();
    UpdateStatusLine(0, ObjectCountText(Contacts.Count()));
    operation->End();
    return true;
}

void TForm1::FormShow()
{
    ComboBox1->setCurrentIndex(0);
    FirstShow = false;
    if (Config.NeedRefresh)
        ApplyCategoryDefaults(Config);
    RebuildJumpBox();
    if (byCategory1->isChecked() && ComboBox2->count() > 1) {
        const QSignalBlocker quiet(ComboBox2); // showing entry 1 does not jump
        ComboBox2->setCurrentIndex(1);
    }
}

void TForm1::FormResize()
{
    if ((ViewStyle() == 0 || ViewStyle() == 1) && AutoArrange1->isChecked())
        ListView1->Arrange();
}

// --- settings ---

void TForm1::LoadSettings()
{
    WindowRecord record = Window;
    record.Top = y();
    record.Left = x();
    record.Width = width();
    record.Height = height();
    record.Arrangement = ViewStyle();
    record.Sort = byName1->isChecked()       ? 0
                  : byCompany1->isChecked()  ? 1
                  : byCategory1->isChecked() ? 2
                                             : -1;
    record.AutoArrange = AutoArrange1->isChecked();
    record.Toolbar = Toolbar1->isChecked();
    record.Statusbar = StatusBar1->isChecked();
    record.Quickfindbar = QuickFindBar1->isChecked();
    const SettingsFileState state = LoadSettingsFile(SettingsPath, Config, record);
    // A hand-edited record may hold any number; the window takes only what
    // the screens can show.
    const QRect desktop = DesktopBounds();
    ClampWindowBounds(record, desktop.left(), desktop.top(), desktop.width(), desktop.height());
    Window = record;
    if (state == SettingsFileState::Oversized) {
        const QString name = QFileInfo(ToQt(SettingsPath)).fileName();
        Boxes.Error(this, QStringLiteral("%1 is larger than 1 MiB, so it cannot be a settings file "
                                         "of this program and was not read: the default "
                                         "settings apply. When the settings are saved, the "
                                         "file is kept as %1%2.")
                              .arg(name, QString::fromLatin1(DamagedSettingsSuffix)));
    }
    ApplyWindowRecord();
}

void TForm1::ApplyWindowRecord()
{
    if (Window.Status == 0) {
        PlaceWindow(QRect(pos(), size())); // the initial bounds, on the screen
        return;                            // the window keeps its initial state
    }
    // The file may have been edited by hand: a window larger than all
    // screens together, or outside all of them, could not be used.
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    int width = std::max(Window.Width, 1);
    int height = std::max(Window.Height, 1);
    if (!desktop.isEmpty()) {
        width = std::min(width, desktop.width());
        height = std::min(height, desktop.height());
    }
    QRect bounds(Window.Left, Window.Top, width, height);
    if (!desktop.isEmpty() && !desktop.intersects(bounds))
        bounds.moveTopLeft(QPoint(328, 204));
    PlaceWindow(bounds);
    if (Window.Status == 2)
        setWindowState(windowState() | Qt::WindowMinimized);
    else if (Window.Status == 3)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (Window.Arrangement >= 0 && Window.Arrangement <= 3) {
        ListView1->SetViewStyle(Window.Arrangement);
        LargeIcons1->setChecked(Window.Arrangement == 0);
        SmallIcons1->setChecked(Window.Arrangement == 1);
        List1->setChecked(Window.Arrangement == 2);
        Details1->setChecked(Window.Arrangement == 3);
    }
    byName1->setChecked(Window.Sort == 0);
    byCompany1->setChecked(Window.Sort == 1);
    byCategory1->setChecked(Window.Sort == 2);
    AutoArrange1->setChecked(Window.AutoArrange);
    Toolbar1->setChecked(Window.Toolbar);
    StatusBar1->setChecked(Window.Statusbar);
    QuickFindBar1->setChecked(Window.Quickfindbar);
}

// The window stands where its bounds put it, moved (and made smaller only
// where it must) so that it lies wholly on the free area of a screen. The
// frame is known once the window shows; CheckPlacement looks again then.
// `bounds` are what the record gets back while the user leaves the window
// where it was put.
void TForm1::PlaceWindow(const QRect& bounds)
{
    recordBounds_ = bounds;
    const QRect placed = KeepInside(bounds, QMargins(), AvailableAreaFor(bounds));
    resize(placed.size());
    move(placed.topLeft());
    placedBounds_ = QRect(pos(), size());
}

void TForm1::CheckPlacement(int attempt)
{
    if (isMinimized() || isMaximized() || isFullScreen())
        return;
    // The window manager frames the window a moment after it shows.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    constexpr int Attempts = 10;
    if (frame.isNull() && attempt < Attempts) {
        QTimer::singleShot(50, this, [this, attempt] { CheckPlacement(attempt + 1); });
        return;
    }
    const QRect now(pos(), size());
    const QRect inside = KeepInside(now, frame, AvailableAreaFor(frameGeometry()));
    if (inside != now) {
        resize(inside.size());
        move(inside.topLeft());
    }
    placedBounds_ = QRect(pos(), size());
}

void TForm1::TakeWindowRecord()
{
    WindowRecord record = Window;
    if (isMinimized()) {
        record.Status = 2;
    } else if (isMaximized()) {
        record.Status = 3;
    } else {
        record.Status = 1;
        // A window the user has neither moved nor resized keeps the bounds
        // it read, also where the screen made it stand elsewhere or a scaled
        // desktop rounded them.
        const QRect bounds =
            SameBounds(QRect(pos(), size()), placedBounds_) ? recordBounds_ : QRect(pos(), size());
        record.Left = bounds.x();
        record.Top = bounds.y();
        record.Width = bounds.width();
        record.Height = bounds.height();
    }
    record.Arrangement = ViewStyle();
    record.Sort = byName1->isChecked() ? 0 : byCompany1->isChecked() ? 1 : 2;
    record.AutoArrange = AutoArrange1->isChecked();
    record.Toolbar = Toolbar1->isChecked();
    record.Statusbar = StatusBar1->isChecked();
    record.Quickfindbar = QuickFindBar1->isChecked();
    Window = record;
}

void TForm1::SaveSettings()
{
    TakeWindowRecord();
    SaveSettingsFile(SettingsPath, Config, Window);
}

void TForm1::SetBarsFromChecks()
{
    Toolbar->setVisible(Toolbar1->isChecked());
    StatusLine->setVisible(StatusBar1->isChecked());
    QuickFindBar->setVisible(QuickFindBar1->isChecked());
}

// --- pictures ---

void TForm1::LoadPictures()
{
    // A strip beside the program replaces the built-in one of its set only.
    struct Set
    {
        ImageList& list;
        const char* name;
    };
    for (const Set& set : {Set{SmallFolders, "SmallFolders"}, Set{SmallIcons, "SmallIcons"},
                           Set{LargeIcons, "LargeIcons"}}) {
        const QString name = QString::fromLatin1(set.name);
        const QString file = PhonebookFolder + QLatin1Char('/') + name + QStringLiteral(".BMP");
        QImage strip;
        if (QFileInfo::exists(file)) {
            QImageReader reader(file);
            reader.setDecideFormatFromContent(true);
            strip = reader.read(); // unreadable: the set stays empty
        } else {
            strip = QImage(QStringLiteral(":/karvel/") + name + QStringLiteral(".bmp"));
        }
        set.list.Clear();
        if (!strip.isNull())
            set.list.LoadStrip(strip);
    }
    ListView1->SetPictures(&LargeIcons, &SmallIcons);
}

// --- shutdown ---

bool TForm1::FormClose()
{
    if (Busy())
        return false; // a long operation is still running; the window stays
    if (ReadOnly)
        return true; // the other Karvel writes the phone book and the settings
    SyncAtClose();
    LongOperationCursor cursor(*this);
    try {
        SaveSettings();
        if (Contacts.Modified) {
            LongOperation busy(*this);
            MakePhonebookFolder(ToLocalPath(PhonebookFolder));
            // Declined: the window stays open with every contact.
            if (!SavePhonebookGuarded(true, *this))
                return false;
        }
    } catch (const std::exception& e) {
        // The window stays open with every contact, so the user can try again.
        CursorPause pause;
        ReportError(e);
        return false;
    }
    return true;
}

void TForm1::Close1Click()
{
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    const bool ok = FormClose();
    closing_ = false;
    if (ok) {
        closed_ = true;
        if (help_)
            help_->close();
        event->accept();
    } else {
        event->ignore();
    }
}

// --- save ---

void TForm1::Save1Click()
{
    if (CommandRefused() || Contacts.Count() == 0)
        return;
    if (ReadOnly) {
        Boxes.Information(this, QStringLiteral("The phone book is open read-only in this window: "
                                               "another Karvel saves it."));
        return;
    }
    LongOperation busy(*this);
    MakePhonebookFolder(ToLocalPath(PhonebookFolder));
    if (SavePhonebookGuarded(true, *this))
        Contacts.Modified = false;
}

// --- help ---

void TForm1::HelpTopics1Click()
{
    if (!help_)
        help_ = new HelpWindow(this);
    help_->ShowFile(HelpFilePath);
}

// --- status line and long operations ---

QString TForm1::StatusText(int panel) const
{
    if (panel == 0 && countPending_)
        return ToQt(pendingCount_);
    return panel == 0 ? panel0_->text() : panel1_->text();
}

void TForm1::UpdateStatusLine(int panel, const std::string& text)
{
    if (panel == 0) {
        // A load counts every record; the label shows the count when the
        // window next repaints, not a million times.
        pendingCount_ = text;
        countPending_ = true;
    } else {
        ShowPendingCount();
        panel1_->setText(ToQt(text));
    }
    if (StatusTrace)
        StatusTrace(panel, text);
    UpdateMessage();
}

void TForm1::ShowPendingCount()
{
    if (countPending_) {
        countPending_ = false;
        panel0_->setText(ToQt(pendingCount_));
    }
}

void TForm1::SetCountText(const QString& text)
{
    countPending_ = false;
    panel0_->setText(text);
}

void TForm1::UpdateMessage()
{
    // Repainting after every record of a million would cost more than the
    // work; a few tens of milliseconds keep the window and the status line
    // current.
    if (repaintAt_ >= 0 && CoarseMilliseconds() - repaintAt_ < RepaintIntervalMs)
        return;
    ShowPendingCount();
    ++refuseInput_;
    QCoreApplication::processEvents(QEventLoop::AllEvents, RepaintIntervalMs);
    --refuseInput_;
    repaintAt_ = CoarseMilliseconds();
}

void TForm1::DisplayHint(const QString& hint)
{
    panel1_->setText(hint);
}

void TForm1::ReportError(const std::exception& e)
{
    Boxes.ErrorReport(this, ToQt(e.what()));
}

TForm1::LongOperation::LongOperation(TForm1& form) : form_(form)
{
    if (form_.busyDepth_++ == 0)
        form_.repaintAt_ = -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TForm1::LongOperation::~LongOperation()
{
    form_.ShowPendingCount();
    QApplication::restoreOverrideCursor();
    --form_.busyDepth_;
}

TForm1::LongOperationCursor::LongOperationCursor(TForm1&)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TForm1::LongOperationCursor::~LongOperationCursor()
{
    QApplication::restoreOverrideCursor();
}

TForm1::CursorPause::CursorPause()
{
    QApplication::setOverrideCursor(Qt::ArrowCursor);
}

TForm1::CursorPause::~CursorPause()
{
    QApplication::restoreOverrideCursor();
}

// --- events ---

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!placementChecked_) {
        placementChecked_ = true;
        QTimer::singleShot(0, this, [this] { CheckPlacement(0); });
    }
    if (!event->spontaneous())
        RunCommand([this] { FormShow(); });
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    RunCommand([this] { FormResize(); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // A modal dialog opened in the middle of the operation (a message box,
    // a password prompt) gets its input; Qt keeps it from the window anyway.
    if (refuseInput_ > 0 && IsRefusedInput(event) && !QApplication::activeModalWidget())
        return true;
    if (CheckRestore(watched, event))
        return true;
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        RouteShortcutKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::KeyPress && RouteListKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::event(QEvent* event)
{
    // The hint of the highlighted menu item or of the control under the
    // mouse goes to panel 1 of the status line.
    if (event->type() == QEvent::StatusTip) {
        DisplayHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

} // namespace karvel
