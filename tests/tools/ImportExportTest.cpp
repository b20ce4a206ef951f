// The Import and Export commands with their file dialogs answered by the test.
#include "ToolsFixture.h"

#include "mainwindow/ListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

namespace karvel::test {
namespace {

// The position of a pair, counted from 1, is the filter index used by the tests below: 1 is *.CSV,
// 2 is *.TSV, 3 is *.* and 4 is *.vcf.
const QString ImportFilter = QStringLiteral(
    "Comma Separated Values Files|*.CSV|Tab Separated Values Files|*.TSV|All Files|*.*"
    "|vCard Files|*.vcf");
// Says "File" where the first two import descriptions say "Files", so the two dialogs cannot share
// one constant.
const QString ExportFilter =
    QStringLiteral("Comma Separated Values File|*.CSV|Tab Separated Values File|*.TSV|All Files|*.*"
                   "|vCard Files|*.vcf");

// A file that cannot be opened gives a marker text instead of an empty array, so a failed
// comparison tells a missing file from an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Starts each test with two contacts, Ann at index 0 and Bob at index 1. Tests queue the dialog
// answers in `files` first, then run the commands that use them up in order, and finally look at
// the contacts, the written file and the boxes shown.
class ImportExportTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        // The comma inside the company name makes quoting matter: unquoted, it would split into
        // two fields under the comma filter.
        Contact ann = MakeContact("Ann", "Acme, Inc", "555", "556", "ann@acme.org", "1 Road");
        // A category other than 0 lets the round trip show that the file does not carry it.
        ann.Category = 9;
        AddContacts({ann, MakeContact("Bob", "", "777")});
    }
};

TEST_F(ImportExportTest, DialogsShowTheirTitlesFiltersAndTheProgramFolder)
{
    // One answer for each of the two commands below.
    files.Cancel();
    files.Cancel();
    Run([&] { form->Import1Click(); });
    Run([&] { form->Export1Click(); });
    ASSERT_EQ(files.requests.size(), 2u);
    const FileDialogRequest& open = files.requests[0];
    EXPECT_EQ(open.kind, FileDialogRequest::Kind::Open);
    EXPECT_EQ(open.Title, "Import File");
    EXPECT_EQ(open.Filter, ImportFilter);
    EXPECT_EQ(open.Folder, folder.path());
    EXPECT_EQ(open.FilterIndex, 1);
    const FileDialogRequest& save = files.requests[1];
    EXPECT_EQ(save.kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(save.Title, "Export File");
    EXPECT_EQ(save.Filter, ExportFilter);
    EXPECT_EQ(save.Folder, folder.path());
    EXPECT_EQ(save.FilterIndex, 1);
    // Cancelled: nothing changed, nothing reported.
    EXPECT_EQ(form->Contacts.Count(), 2);
    EXPECT_FALSE(form->Contacts.Modified);
    EXPECT_TRUE(boxes.shown.empty());
}

// Import and export each keep a filter index of their own, and cancelling a dialog does not reset
// it. The file imported in the third step exists because the first step exported it.
TEST_F(ImportExportTest, EachDialogRemembersItsLastFilterForTheRun)
{
    files.Answer(Path("a.tsv"), 2); // export
    files.Cancel();                 // export
    files.Answer(Path("a.tsv"), 3); // import
    files.Cancel();                 // export
    files.Cancel();                 // import
    Run([&] { form->Export1Click(); });
    Run([&] { form->Export1Click(); });
    Run([&] { form->Import1Click(); });
    Run([&] { form->Export1Click(); });
    Run([&] { form->Import1Click(); });
    std::vector<int> shownFirst;
    for (const FileDialogRequest& r : files.requests)
        shownFirst.push_back(r.FilterIndex);
    // Export starts at 1 and is answered with 2, so it shows 2 from then on, even after a cancel.
    // Import still starts at 1 in the third place, is answered with 3, and shows 3 in the last.
    EXPECT_EQ(shownFirst, (std::vector<int>{1, 2, 1, 2, 3}));
    // The start folder is set again before every showing.
    for (const FileDialogRequest& r : files.requests)
        EXPECT_EQ(r.Folder, folder.path());
}

TEST_F(ImportExportTest, TheFilterAloneDecidesTheSeparator)
{
    struct Case
    {
        int filterIndex;
        const char* fileName;
        char separator;
    };
    // "All Files" gives tabs even for a name ending in .CSV; the first
    // filter gives commas for any name, and the name is used as typed.
    const Case cases[] = {{1, "list.TSV", ','},
                          {2, "list.csv", '\t'},
                          {3, "list.CSV", '\t'},
                          {1, "no extension here", ','}};
    for (const Case& k : cases) {
        files.Answer(Path(k.fileName), k.filterIndex);
        Run([&] { form->Export1Click(); });
        const QByteArray sep(1, k.separator);
        // The header has commas and no quotes whichever separator is chosen; only the contact rows
        // use `sep`, with quotes around empty fields too. The address stands third here, although
        // MakeContact takes it last.
        const QByteArray expected = "Name,Company,Address,Phone,Fax,EMail,Notes\r\n"
                                    "\"Ann\"" +
                                    sep + "\"Acme, Inc\"" + sep + "\"1 Road\"" + sep + "\"555\"" +
                                    sep + "\"556\"" + sep + "\"ann@acme.org\"" + sep +
                                    "\"notes of Ann\"\r\n"
                                    "\"Bob\"" +
                                    sep + "\"\"" + sep + "\"\"" + sep + "\"777\"" + sep + "\"\"" +
                                    sep + "\"\"" + sep + "\"notes of Bob\"\r\n";
        EXPECT_EQ(ReadAll(Path(k.fileName)), expected) << k.fileName;
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(form->Contacts.Modified); // an export changes nothing
}

TEST_F(ImportExportTest, BothRoundTripsGiveBackExactlyTheContactsExported)
{
    // Holds both a quote and a comma, so the quote has to be escaped on the way out and restored
    // on the way in.
    form->Contacts.At(1).Company = "5\" floppy, black";
    for (int filterIndex : {1, 2}) {
        // The first answer serves the export and the second the import of the same file. The
        // second pass writes over the file of the first.
        files.Answer(Path("book"), filterIndex);
        files.Answer(Path("book"), filterIndex);
        Run([&] { form->Export1Click(); });
        Run([&] { form->Import1Click(); });
        ASSERT_EQ(form->Contacts.Count(), 4) << filterIndex;
        // An import appends, so the contacts exported from 0 and 1 come back at 2 and 3.
        for (int i = 0; i < 2; ++i) {
            Contact exported = form->Contacts.At(i);
            exported.Category = 0; // the format carries no category
            EXPECT_EQ(form->Contacts.At(i + 2), exported) << filterIndex << " " << i;
        }
        EXPECT_TRUE(form->Contacts.Modified);
        EXPECT_EQ(form->Contacts.AllocBy(), 0);
        // Deleting index 2 moves the later contacts down, so repeating it leaves just the two
        // originals for the next filter.
        while (form->Contacts.Count() > 2)
            form->Contacts.Delete(2);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ImportExportTest, AnImportTellsOfReplacedCharactersAndOfTextsTooLongToBeSaved)
{
    // A Linux file: UTF-8 and LF; one contact with letters the code page
    // lacks, two with notes longer than the 120 characters a record keeps.
    const std::string longNotes(121, 'n');
    QFile file(Path("linux.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The literals are split before "d" because a hex escape takes in as many hex digits as
    // follow, and "d" is one. The six commas in the later lines put the long text into the seventh
    // field, Notes.
    file.write(QByteArray("\xC5\x81\xC3\xB3"
                          "d\xC5\xBA \xE2\x9C\x93,Zo\xC3\xAB Ltd\n") +
               ("Cy,,,,,," + longNotes + "\nDi,,,,,," + longNotes + "\n").c_str());
    file.close();
    files.Answer(Path("linux.csv"), 1);
    Run([&] { form->Import1Click(); });

    // The two contacts from SetUp and the three lines of the file.
    ASSERT_EQ(form->Contacts.Count(), 5);
    // Three characters have no place in the code page and turn into "?", which is the count of 3
    // in the message. The "\xF3" between them does exist there and is kept as a single byte.
    EXPECT_EQ(form->Contacts.At(2).Name, "?\xF3"
                                         "d? ?");
    EXPECT_EQ(form->Contacts.At(2).Company, "Zo\xEB Ltd");
    EXPECT_EQ(form->Contacts.At(3).Notes, longNotes); // kept whole until the save
    // Both findings of one import share a single box.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              "Information: 3 character(s) in 1 contact(s) cannot be kept by the phone book and "
              "were replaced by \"?\".\n\n2 contact(s) hold texts longer than the phone book "
              "keeps; they will be shortened when saved.");
    // The box waits with the normal cursor, after the import has ended.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Built on ToolsTest rather than ImportExportTest, because the phone book must start empty.
TEST_F(ToolsTest, AfterTheFirstImportOfAFirstRunTheListHasTheKeyboardFocus)
{
    // No phone book yet: the empty window starts with the focus in Find:.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_EQ(form->focusWidget(), form->Edit3);
    QFile file(Path("first.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lines with a name alone, and no header line, still give one contact each.
    file.write("Ann\r\nBob\r\n");
    file.close();
    files.Answer(Path("first.csv"), 1);
    Run([&] { form->Import1Click(); });
    ASSERT_EQ(form->Contacts.Count(), 2);
    EXPECT_EQ(form->focusWidget(), form->ListView1->CurrentView());
    // The first imported contact becomes the focused one.
    EXPECT_EQ(form->Contacts.Focused(), 0);
}

TEST_F(ImportExportTest, AFileThatCannotBeReadAppendsNothing)
{
    // A folder under the chosen name gets past a check for existence but cannot be read as a file,
    // so it takes a different way to failure than the missing name.
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.csv"));
    files.Answer(Path("missing.csv"), 1);
    files.Answer(Path("folder.csv"), 1);
    Run([&] { form->Import1Click(); });
    Run([&] { form->Import1Click(); });
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0], "Karvel: File not found.");
    // Only the prefix is compared; the rest of this message is left open.
    EXPECT_TRUE(boxes.shown[1].startsWith("Karvel: ")) << boxes.shown[1].toStdString();
    EXPECT_EQ(form->Contacts.Count(), 2);
    EXPECT_FALSE(form->Contacts.Modified);
    EXPECT_EQ(form->Contacts.AllocBy(), 0);
}

TEST_F(ImportExportTest, AFailedExportLeavesNoFileAndReportsTheError)
{
    // The parent folder is never created, so the file cannot be opened for writing.
    files.Answer(Path("no such folder/out.csv"), 1);
    Run([&] { form->Export1Click(); });
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].startsWith("Karvel: ")) << boxes.shown[0].toStdString();
    EXPECT_FALSE(QFile::exists(Path("no such folder/out.csv")));
}

TEST_F(ImportExportTest, ProgressShowsWithTheBusyCursorAndTheReservationHint)
{
    files.Answer(Path("book.csv"), 1);
    Run([&] { form->Export1->trigger(); }); // through the menu item
    ASSERT_FALSE(trace.empty());
    // The panel gets the text and is cleared at the end, hence the empty last entry.
    EXPECT_EQ(Panel(1), (std::vector<std::string>{"Exporting record(s) to file", ""}));
    EXPECT_EQ(Panel(0).back(), "2 object(s)");
    EXPECT_TRUE(trace.front().busyCursor);

    // Without this, front() below would still be the first entry of the export.
    trace.clear();
    files.Answer(Path("book.csv"), 1);
    Run([&] { form->Import1->trigger(); });
    EXPECT_EQ(form->Contacts.Count(), 4);
    EXPECT_EQ(Panel(1), (std::vector<std::string>{"Importing record(s) from file...", ""}));
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace.front().busyCursor);
    // While importing, the list reserves room in steps of 1024; the value must be back at 0
    // afterwards.
    EXPECT_EQ(trace.front().allocBy, 1024);
    // Both put back afterwards.
    EXPECT_EQ(form->Contacts.AllocBy(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace karvel::test
