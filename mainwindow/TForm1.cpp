// The main window's start-up, shutdown and frame: building the form, the
// pictures, the settings, loading and saving the phone book, the status line.
#include "mainwindow/TForm1.h"

#include "mainwindow/AnsiQt.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/ListView.h"
#include "ui_TForm1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

namespace karvel {

TForm1::TForm1(Settings& settings, const TForm1Environment& environment, QWidget* parent)
    : QMainWindow(parent), Config(settings), ProgramFolder(environment.ProgramFolder),
      SettingsPath(environment.SettingsPath), Boxes(*environment.Boxes),
      ui_(std::make_unique<Ui::TForm1>())
{
    BuildForm();
    SetupItems();
    SetupFind();
    SetupTools();
    SetupDial();
    SetupOptions();
}

TForm1::~TForm1()
{
    Contacts.Bind(nullptr);
}

void TForm1::BuildForm()
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Form1"));
#define KARVEL_TAKE(name) name = ui_->name;
    KARVEL_TAKE(File1)
    KARVEL_TAKE(New1) KARVEL_TAKE(Delete1) KARVEL_TAKE(Duplicate1) KARVEL_TAKE(Edit2) KARVEL_TAKE(
        Save1) KARVEL_TAKE(Print1) KARVEL_TAKE(Close1) KARVEL_TAKE(Edit1) KARVEL_TAKE(Dial1)
        KARVEL_TAKE(CopyccMailformat1) KARVEL_TAKE(CopyccFaxformat1) KARVEL_TAKE(
            SelectAll1) KARVEL_TAKE(InvertSelection1) KARVEL_TAKE(View1) KARVEL_TAKE(Toolbar1)
            KARVEL_TAKE(StatusBar1) KARVEL_TAKE(QuickFindBar1) KARVEL_TAKE(LargeIcons1) KARVEL_TAKE(
                SmallIcons1) KARVEL_TAKE(List1) KARVEL_TAKE(Details1) KARVEL_TAKE(ArrangeIcons1)
                KARVEL_TAKE(byName1) KARVEL_TAKE(byCompany1) KARVEL_TAKE(byCategory1) KARVEL_TAKE(
                    AutoArrange1) KARVEL_TAKE(Tools1) KARVEL_TAKE(Find1) KARVEL_TAKE(Import1)
                    KARVEL_TAKE(Export1) KARVEL_TAKE(Options1) KARVEL_TAKE(Help1) KARVEL_TAKE(
                        HelpTopics1) KARVEL_TAKE(About1) KARVEL_TAKE(Toolbar)
                        KARVEL_TAKE(SpeedButton1) KARVEL_TAKE(ExplorerButton2) KARVEL_TAKE(
                            SpeedButton2) KARVEL_TAKE(SpeedButton3) KARVEL_TAKE(SpeedButton4)
                            KARVEL_TAKE(ExplorerButton5) KARVEL_TAKE(ExplorerButton6) KARVEL_TAKE(
                                ExplorerButton7) KARVEL_TAKE(SpeedButton5) KARVEL_TAKE(SpeedButton6)
                                KARVEL_TAKE(SpeedButton7) KARVEL_TAKE(SpeedButton8)
                                    KARVEL_TAKE(QuickFindBar) KARVEL_TAKE(Label1) KARVEL_TAKE(Edit3)
                                        KARVEL_TAKE(Label2) KARVEL_TAKE(ComboBox1)
                                            KARVEL_TAKE(Bevel1) KARVEL_TAKE(Label3)
                                                KARVEL_TAKE(ComboBox2) KARVEL_TAKE(ListView1)
                                                    KARVEL_TAKE(StatusLine)
#undef KARVEL_TAKE
                                                        Model =
                                                            new ContactListModel(Contacts, this);
    ListView1->SetModel(Model);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
}

QString TForm1::ExecutableFolder()
{
    return QCoreApplication::applicationDirPath();
}

void TForm1::FormCreate() {}
void TForm1::FormShow() {}
void TForm1::FormResize() {}
bool TForm1::FormClose()
{
    return true;
}
void TForm1::Close1Click()
{
    close();
}
void TForm1::HelpTopics1Click() {}
void TForm1::LoadSettings() {}
void TForm1::SaveSettings() {}
void TForm1::OpenPhonebook(const QString&) {}
void TForm1::LoadPhonebookAtStartup() {}
void TForm1::Save1Click() {}
void TForm1::UpdateStatusLine(int, const std::string&) {}
void TForm1::UpdateMessage() {}
void TForm1::DisplayHint(const QString&) {}
QString TForm1::StatusText(int) const
{
    return QString();
}
void TForm1::ReportError(const std::exception& e)
{
    Boxes.ErrorReport(this, ToQt(e.what()));
}

TForm1::LongOperation::LongOperation(TForm1& form) : form_(form)
{
    ++form_.busyDepth_;
}
TForm1::LongOperation::~LongOperation()
{
    --form_.busyDepth_;
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
}
void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}
void TForm1::closeEvent(QCloseEvent* event)
{
    if (FormClose()) {
        closed_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    return QMainWindow::eventFilter(watched, event);
}
bool TForm1::event(QEvent* event)
{
    return QMainWindow::event(event);
}

void TForm1::ConnectCommands() {}
void TForm1::LoadPictures() {}
void TForm1::ApplyWindowRecord() {}
void TForm1::TakeWindowRecord() {}
void TForm1::SetBarsFromChecks() {}
void TForm1::ShowBusyCursor(bool) {}

} // namespace karvel
