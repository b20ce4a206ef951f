// Import, export, printing and the mail and fax clips.
#include "mainwindow/TForm1.h"

#include "common/AnsiQt.h"
#include "common/TextLossNotices.h"
#include "mainwindow/Clips.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/FileDialogs.h"
#include "mainwindow/LinePrinter.h"
#include "mainwindow/ListView.h"
#include "mainwindow/PrintDialogs.h"
#include "mainwindow/PrintListing.h"
#include "mainwindow/ProgramLauncher.h"
#include "store/Delimited.h"
#include "store/VCard.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>

#include <algorithm>

namespace karvel {

struct TForm1::ToolsParts
{
    QtFileDialogs Files;
    QtPrintDialogs Print;
    QtProgramLauncher Launcher;
    // Made at the first Print: asking the printing system for its printers
    // can take a moment, and most runs never print.
    std::unique_ptr<QPrinter> Printer;
};

namespace {

// vCard comes after the three filters of the comma and tab files, so that
// their numbers stay what they always were.
const QString ImportFilter =
    QStringLiteral("Comma Separated Values Files|*.CSV|Tab Separated Values Files|*.TSV|"
                   "All Files|*.*|vCard Files|*.vcf");
const QString ExportFilter =
    QStringLiteral("Comma Separated Values File|*.CSV|Tab Separated Values File|*.TSV|"
                   "All Files|*.*|vCard Files|*.vcf");
constexpr int AllFilesFilter = 3;
constexpr int VCardFilter = 4;

// The filter left selected decides the format, never the file's extension:
// the first gives commas, the others (All Files too) tabs.
char SeparatorOf(int filterIndex)
{
    return filterIndex == 1 ? ',' : '\t';
}

// The vCard filter writes vCard, and so does "All Files" for a name that
// says so; every other choice writes a comma or tab file as before.
bool ExportsVCard(const FileDialogAnswer& answer)
{
    return answer.FilterIndex == VCardFilter ||
           (answer.FilterIndex == AllFilesFilter &&
            answer.FileName.endsWith(QStringLiteral(".vcf"), Qt::CaseInsensitive));
}

QFont PrintFont(const Settings& settings)
{
    QFont font(ToQt(settings.PrintFontName));
    // Should the named font be missing, a fixed-pitch one keeps the columns.
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(std::max(1, settings.PrintFontSize));
    font.setBold(settings.PrintFontStyle.Bold);
    font.setItalic(settings.PrintFontStyle.Italic);
    return font;
}

// The import and export dialogs start where the phone book is kept: beside
// the program, or for an installed program in its data folder (the home
// folder until the first save has made it).
QString FileDialogFolder(const QString& phonebookFolder)
{
    return QFileInfo(phonebookFolder).isDir() ? phonebookFolder : QDir::homePath();
}

// The reservation hint of a bulk insert, put back however the import ends.
class AllocByHint
{
public:
    AllocByHint(ContactList& list, int n) : list_(list) { list_.SetAllocBy(n); }
    ~AllocByHint() { list_.SetAllocBy(0); }
    AllocByHint(const AllocByHint&) = delete;
    AllocByHint& operator=(const AllocByHint&) = delete;

private:
    ContactList& list_;
};

} // namespace

void TForm1::SetupTools()
{
    Tools = std::make_shared<ToolsParts>();
    FileDialogs1 = &Tools->Files;
    PrintDialog1 = &Tools->Print;
    Launcher = &Tools->Launcher;
}

void TForm1::Import1Click()
{
    if (CommandRefused() || RefusedWhileSynchronizing())
        return;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.Title = QStringLiteral("Import File");
    request.Filter = ImportFilter;
    request.Folder = FileDialogFolder(PhonebookFolder);
    request.FilterIndex = OpenDialog1FilterIndex;
    FileDialogAnswer answer;
    if (!FileDialogs1->Execute(this, request, answer))
        return;
    OpenDialog1FilterIndex = answer.FilterIndex;
    ImportFile(answer.FileName, answer.FilterIndex);
}

void TForm1::ImportFile(const QString& fileName, int filterIndex)
{
    if (CommandRefused() || RefusedWhileSynchronizing())
        return;
    const std::string path = ToLocalPath(fileName);
    // A vCard file is known by its content whatever filter was chosen: no
    // comma or tab file starts with BEGIN:VCARD.
    if (filterIndex == VCardFilter || IsVCardFile(path)) {
        ImportVCard(path);
        return;
    }
    DelimitedImport imported;
    {
        LongOperation busy(*this);
        AllocByHint hint(Contacts, 1024);
        imported = ImportDelimitedFile(Contacts, path, SeparatorOf(filterIndex), *this);
    }
    FocusImportedContacts(imported.Contacts);
    const QString notice = ImportNotice(imported.ReplacedCharacters,
                                        imported.ContactsWithReplacements, imported.LongContacts);
    if (!notice.isEmpty())
        Boxes.Information(this, notice);
}

void TForm1::ImportVCard(const std::string& path)
{
    VCardImport result;
    QString noCard;
    {
        LongOperation busy(*this);
        AllocByHint hint(Contacts, 1024);
        try {
            result = ImportVCardFile(Contacts, path, Config.CategoryNames, *this);
        } catch (const NoVCardError& e) {
            noCard = ToQt(e.what());
        }
    }
    // The boxes wait for the user with the normal cursor.
    if (!noCard.isEmpty()) {
        Boxes.Error(this, noCard);
        return;
    }
    FocusImportedContacts(result.Added);
    int longContacts = 0;
    for (int i = Contacts.Count() - result.Added; i < Contacts.Count(); ++i)
        longContacts += HoldsTextLongerThanKept(Contacts.At(i)) ? 1 : 0;
    QStringList notices;
    if (result.WithReplacedCharacters > 0)
        notices << QStringLiteral("%1 contact(s) held characters that the phone book cannot "
                                  "store; they were replaced by \"?\".")
                       .arg(result.WithReplacedCharacters);
    if (longContacts > 0)
        notices << LongTextsNotice(longContacts);
    if (!notices.isEmpty())
        Boxes.Information(this, notices.join(QLatin1Char('\n')));
}

void TForm1::FocusImportedContacts(int added)
{
    // The new contacts are what the user works on next, by keyboard too.
    if (added <= 0)
        return;
    ListView1->setFocusToView();
    if (Contacts.Focused() < 0)
        Contacts.SetFocused(Contacts.Count() - added, true);
    Model->Flush();
}

int ImportFilterIndexFor(const QString& fileName)
{
    // The filter whose pattern is the file's extension, counted from 1.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return 0;
    const QStringList parts = ImportFilter.split(QLatin1Char('|'));
    for (qsizetype i = 1; i < parts.size(); i += 2)
        if (parts[i].compare(QStringLiteral("*.") + suffix, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i / 2 + 1);
    return 0;
}

void TForm1::ImportFromCommandLine(const QString& fileName)
{
    const int filterIndex = ImportFilterIndexFor(fileName);
    if (filterIndex == 0) {
        Boxes.Error(this, QStringLiteral("Unable to import \"") + fileName + QStringLiteral("\"."));
        return;
    }
    ImportFile(fileName, filterIndex);
}

void TForm1::Export1Click()
{
    // An export during another long operation would write a list that is
    // still changing.
    if (CommandRefused())
        return;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.Title = QStringLiteral("Export File");
    request.Filter = ExportFilter;
    request.Folder = FileDialogFolder(PhonebookFolder);
    request.FilterIndex = SaveDialog1FilterIndex;
    FileDialogAnswer answer;
    if (!FileDialogs1->Execute(this, request, answer))
        return;
    SaveDialog1FilterIndex = answer.FilterIndex;
    const std::string path = ToLocalPath(answer.FileName);

    LongOperation busy(*this);
    if (ExportsVCard(answer))
        ExportVCardFile(Contacts, path, Config.CategoryNames, *this);
    else
        ExportDelimitedFile(Contacts, path, SeparatorOf(answer.FilterIndex), *this);
}

void TForm1::Print1Click()
{
    if (CommandRefused() || Contacts.Count() == 0)
        return;
    if (!Tools->Printer)
        Tools->Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinter& printer = *Tools->Printer;
    bool selection = false;
    if (!PrintDialog1->Execute(this, printer, Contacts.SelectedCount() >= 1, selection))
        return;

    LongOperation busy(*this);
    const std::string activity = "Printing Phonebook...";
    UpdateStatusLine(1, activity);
    // From every contact, so that a printed selection lines up like the
    // whole listing.
    const std::array<int, 5> widths = ComputePrintWidths(Contacts);
    printer.setDocName(QString());
    LinePrinter out(printer);
    out.BeginDoc(); // a printer that refuses the job ends the command here
    out.SetFont(PrintFont(Config));
    for (int i = 0; i < Contacts.Count(); ++i) {
        if (selection && !Contacts.IsSelected(i))
            continue;
        out.Write(ToQt(PrintListingLine(Contacts.At(i), widths, PrintColumns)));
        out.NewLine();
        // Let the window repaint during a long listing.
        if (i % 256 == 255)
            UpdateStatusLine(1, activity);
    }
    out.EndDoc();
    UpdateStatusLine(1, std::string());
}

void TForm1::CopyccMailformat1Click()
{
    RunClip(Config.MailTemplate, Config.MailProgram);
}

void TForm1::CopyccFaxformat1Click()
{
    RunClip(Config.FaxTemplate, Config.FaxProgram);
}

void TForm1::RunClip(const std::string& tmpl, const std::string& programSetting)
{
    // The tool buttons are never disabled, so the selection is checked here.
    if (Contacts.SelectedCount() != 1)
        return;
    const Contact contact = Contacts.At(Contacts.FirstSelected());
    const ClipLaunch launch = BuildClipLaunch(programSetting, contact, Config.GivenNameFirst);
    QGuiApplication::clipboard()->setText(
        ToQt(ExpandTemplate(tmpl, contact, Config.GivenNameFirst)));
    if (programSetting.empty())
        return;
    if (!StartClipLaunch(launch, *Launcher))
        Boxes.Error(this, ClipFailureMessage(launch));
}

} // namespace karvel
