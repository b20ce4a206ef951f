/*
 * Runs a TForm1 against scripted dialogs, so that a command goes its whole way without a user, and
 * reads back the PDF that a print leaves. SetUp hands the form pointers to the dialogs, launcher
 * and boxes the fixture owns. A test then queues answers, runs a command and looks at the recorded
 * requests, boxes and status trace.
 */
#include "ToolsFixture.h"

#include <QApplication>
#include <QCursor>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>

namespace karvel::test {

bool ScriptedFileDialogs::Execute(QWidget*, const FileDialogRequest& request,
                                  FileDialogAnswer& answer)
{
    // Recorded before the queue is looked at, so a cancelled showing counts too.
    requests.push_back(request);
    if (answers.empty())
        return false;
    // Leaves the queue before it is judged: a queued cancel uses up its turn as an answer does,
    // and `answer` then keeps the caller's value.
    std::optional<FileDialogAnswer> next = answers.front();
    answers.pop_front();
    if (!next)
        return false;
    answer = *next;
    return true;
}

bool PdfPrintDialog::Execute(QWidget*, QPrinter& printer, bool offerSelection, bool& selection)
{
    offeredSelection.push_back(offerSelection);
    if (cancel)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    // With no selection offered the result is false even if chooseSelection is set.
    selection = offerSelection && chooseSelection;
    return true;
}

Contact MakeContact(const std::string& name, const std::string& company, const std::string& phone,
                    const std::string& fax, const std::string& email, const std::string& address)
{
    Contact c;
    c.Name = name;
    c.Company = company;
    c.Phone = phone;
    c.Fax = fax;
    c.EMail = email;
    c.Address = address;
    c.Notes = "notes of " + name;
    return c;
}

namespace {

QString RunTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // Also false when the tool cannot be started or takes over ten seconds. The failure comes back
    // as text, so that a comparison in the test shows it.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(tool, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString PdfText(const QString& pdfPath, double pitch)
{
    return RunTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-fixed"), QString::number(pitch),
                    pdfPath, QStringLiteral("-")});
}

QString PdfFonts(const QString& pdfPath)
{
    return RunTool(QStringLiteral("pdffonts"), {pdfPath});
}

void ToolsTest::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    TForm1Environment environment;
    environment.ProgramFolder = folder.path();
    environment.SettingsPath = Path(QStringLiteral("KRV36.INI")).toStdString();
    environment.Boxes = &boxes;
    form = std::make_unique<TForm1>(settings, environment);
    form->FileDialogs1 = &files;
    form->PrintDialog1 = &print;
    form->Launcher = &launcher;
    // Cursor and AllocBy are sampled inside the callback because a command may have put both back
    // by the time it returns.
    form->StatusTrace = [this](int panel, const std::string& text) {
        const QCursor* cursor = QApplication::overrideCursor();
        trace.push_back(
            {panel, text, form->Contacts.AllocBy(), cursor && cursor->shape() == Qt::WaitCursor});
    };
    print.pdfPath = Path(QStringLiteral("listing.pdf"));
}

void ToolsTest::TearDown()
{
    // The dialogs and the launcher are declared after the form and would be destroyed before it;
    // resetting here lets the form go while its pointers still hold.
    form.reset();
}

std::vector<std::string> ToolsTest::Panel(int panel) const
{
    std::vector<std::string> texts;
    for (const StatusEvent& e : trace)
        if (e.panel == panel)
            texts.push_back(e.text);
    return texts;
}

void ToolsTest::AddContacts(const std::vector<Contact>& contacts)
{
    for (const Contact& c : contacts)
        form->Contacts.Add(c);
    form->Contacts.Modified = false;
}

} // namespace karvel::test
