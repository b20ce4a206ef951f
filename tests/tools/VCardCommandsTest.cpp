// The Import and Export commands with vCard files, their dialogs answered by
// the test.
#include "ToolsFixture.h"

#include <QApplication>
#include <QFile>

namespace karvel::test {
namespace {

// Filter indexes count from 1, while the list of QtNameFilters counts from 0: the vCard filter is
// 4 here and at(3) there.
constexpr int CommaFilter = 1;
constexpr int AllFiles = 3;
constexpr int VCardFilter = 4;

// A file that cannot be opened yields a marker text, so IsVCard answers false for it.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The file is closed when this returns, so a command run next sees all the bytes. A failed ASSERT
// leaves only this helper; the calling test goes on.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The first card carries a category by name. The second has only a formatted name of two
// characters, three UTF-8 bytes each, which the phone book cannot store.
const QByteArray TwoCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Ann;;;\r\nTEL:555\r\n"
    "CATEGORIES:Business\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xE5\xB1\xB1\xE7\x94\xB0\r\nEND:VCARD\r\n";

// Starts each test with two contacts, "Doe Ann" with a category and "Roe" without a company, and
// with Modified false.
class VCardCommandsTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        // Has to come first, as it creates the form whose Config and Contacts are filled below.
        ToolsTest::SetUp();
        ApplyCategoryDefaults(form->Config);
        Contact ann = MakeContact("Doe Ann", "Acme, Inc", "555", "556", "ann@acme.org", "1 Road");
        ann.Category = 10; // "Business" of the defaults
        AddContacts({ann, MakeContact("Roe", "", "777")});
    }
    bool IsVCard(const QString& path) const { return ReadAll(path).startsWith("BEGIN:VCARD\r\n"); }
};

TEST_F(VCardCommandsTest, BothDialogsOfferVCardFilesAfterTheirOwnFilters)
{
    // One cancel for each command: the requests are recorded all the same, and no file is read or
    // written.
    files.Cancel();
    files.Cancel();
    Run([&] { form->Import1Click(); });
    Run([&] { form->Export1Click(); });
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_TRUE(files.requests[0].Filter.endsWith("|All Files|*.*|vCard Files|*.vcf"));
    EXPECT_TRUE(files.requests[1].Filter.endsWith("|All Files|*.*|vCard Files|*.vcf"));
    EXPECT_EQ(QtNameFilters(files.requests[0].Filter).at(3), "vCard Files (*.vcf *.VCF)");
}

TEST_F(VCardCommandsTest, ImportReadsVCardByFilterOrByContent)
{
    // The vCard filter settles the format for the first file; the other two are recognised by
    // their content, even under the comma filter.
    struct Case
    {
        const char* fileName;
        int filterIndex;
    } cases[] = {{"phone.vcf", VCardFilter}, {"phone.csv", CommaFilter}, {"phone.txt", AllFiles}};
    // The two contacts of SetUp. Imports add up over the cases, so the count goes 4, 6, 8 and the
    // new pair is always the last two.
    int count = 2;
    for (const Case& c : cases) {
        Write(Path(c.fileName), TwoCards);
        files.Answer(Path(c.fileName), c.filterIndex);
        // Trace, Modified and boxes are emptied so that each case is judged by its own import
        // alone.
        trace.clear();
        form->Contacts.Modified = false;
        boxes.shown.clear();
        Run([&] { form->Import1Click(); });
        count += 2;
        ASSERT_EQ(form->Contacts.Count(), count) << c.fileName;
        EXPECT_EQ(form->Contacts.At(count - 2).Name, "Doe Ann") << c.fileName;
        EXPECT_EQ(form->Contacts.At(count - 2).Category, 10) << c.fileName;
        // One "?" for each character, not for each of the six bytes.
        EXPECT_EQ(form->Contacts.At(count - 1).Name, "??") << c.fileName;
        EXPECT_TRUE(form->Contacts.Modified);
        // One contact lost characters: the user is told once the import is done.
        EXPECT_EQ(boxes.shown,
                  std::vector<QString>{"Information: 1 contact(s) held characters that the phone "
                                       "book cannot store; they were replaced by \"?\"."});
        EXPECT_EQ(Panel(1), (std::vector<std::string>{"Importing record(s) from file...", ""}));
        ASSERT_FALSE(trace.empty());
        // The first status update already falls within the busy phase, with the larger allocation
        // step; the checks below see that both are undone after the import.
        EXPECT_TRUE(trace.front().busyCursor);
        EXPECT_EQ(trace.front().allocBy, 1024);
        EXPECT_EQ(form->Contacts.AllocBy(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The form keeps the filter index of the last answer, here that of "phone.txt".
    EXPECT_EQ(form->OpenDialog1FilterIndex, AllFiles);
}

TEST_F(VCardCommandsTest, AFileWithoutACardGivesTheErrorBoxAndAddsNothing)
{
    Write(Path("list.csv"), "\"Ann\",\"Acme\"\r\n");
    Write(Path("empty.vcf"), "");
    // The chosen vCard filter is binding: comma text under it is refused, not read as a comma
    // file. An empty file gives the same error.
    files.Answer(Path("list.csv"), VCardFilter);
    files.Answer(Path("empty.vcf"), VCardFilter);
    Run([&] { form->Import1Click(); });
    Run([&] { form->Import1Click(); });
    EXPECT_EQ(boxes.shown, (std::vector<QString>{"Error: The file holds no vCard.",
                                                 "Error: The file holds no vCard."}));
    EXPECT_EQ(form->Contacts.Count(), 2);
    EXPECT_FALSE(form->Contacts.Modified);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The same comma file with its own filter is read as before.
    boxes.shown.clear();
    files.Answer(Path("list.csv"), CommaFilter);
    Run([&] { form->Import1Click(); });
    ASSERT_EQ(form->Contacts.Count(), 3);
    EXPECT_EQ(form->Contacts.At(2).Company, "Acme");
    EXPECT_TRUE(boxes.shown.empty());

    // A file that cannot be read reaches the error report as before.
    files.Answer(Path("missing.vcf"), VCardFilter);
    // No such file was written. The "Karvel: " prefix shows that the error came through
    // ErrorReport and not through the Error box used above.
    Run([&] { form->Import1Click(); });
    EXPECT_EQ(boxes.shown, std::vector<QString>{"Karvel: File not found."});
}

TEST_F(VCardCommandsTest, ExportWritesVCardForTheFilterOrAVcfNameUnderAllFiles)
{
    // The vCard filter decides whatever the name is; under All Files the extension decides, in
    // either case of letters; the comma filter writes comma text even to a .vcf name. The last
    // case overwrites the vCard that the first one left in "out.vcf", so its check also shows that
    // the file was written anew.
    struct Case
    {
        const char* fileName;
        int filterIndex;
        bool vcard;
    } cases[] = {{"out.vcf", VCardFilter, true},
                 {"no extension", VCardFilter, true},
                 {"out.VCF", AllFiles, true},
                 {"out.txt", AllFiles, false},
                 {"out.vcf", CommaFilter, false}};
    for (const Case& c : cases) {
        files.Answer(Path(c.fileName), c.filterIndex);
        trace.clear();
        Run([&] { form->Export1Click(); });
        EXPECT_EQ(IsVCard(Path(c.fileName)), c.vcard) << c.fileName << " " << c.filterIndex;
        EXPECT_EQ(Panel(1), (std::vector<std::string>{"Exporting record(s) to file", ""}));
        EXPECT_EQ(Panel(0).back(), "2 object(s)");
        EXPECT_TRUE(trace.front().busyCursor);
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(form->Contacts.Modified); // an export changes nothing

    // What the vCard export wrote comes back whole, category included.
    const Contact ann = form->Contacts.At(0), roe = form->Contacts.At(1);
    // Neither the name nor the filter says vCard here, so the import has to find it by content.
    files.Answer(Path("no extension"), AllFiles);
    Run([&] { form->Import1Click(); });
    ASSERT_EQ(form->Contacts.Count(), 4);
    EXPECT_EQ(form->Contacts.At(2), ann);
    EXPECT_EQ(form->Contacts.At(3), roe);
    EXPECT_TRUE(boxes.shown.empty());
}

// A card from the command line goes the way of the vCard import, and a value
// longer than the phone book keeps is announced as after a comma import.
TEST_F(VCardCommandsTest, ACardFromTheCommandLineIsImportedAndLongValuesAnnounced)
{
    // A note of 300 characters, longer than the phone book keeps, to bring up the announcement.
    const QByteArray longNote = "NOTE:" + QByteArray(300, 'n') + "\r\n";
    Write(Path("given.vcf"),
          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Poe;Ed;;;\r\n" + longNote + "END:VCARD\r\n");
    // No answer is queued for a file dialog, since the path is given directly. The family name
    // comes first in the result: "Poe;Ed" becomes "Poe Ed".
    Run([&] { form->ImportFromCommandLine(Path("given.vcf")); });
    ASSERT_EQ(form->Contacts.Count(), 3);
    EXPECT_EQ(form->Contacts.At(2).Name, "Poe Ed");
    EXPECT_EQ(form->Contacts.At(2).Notes.size(), 300u); // whole in memory, cut at the save
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].startsWith("Information: 1 contact(s) hold texts longer"))
        << boxes.shown[0].toStdString();
}

} // namespace
} // namespace karvel::test
