// Comma- and tab-separated files: the line splitter, the reader's idea of a
// line, the exact bytes of an export, and both round trips.
#include "store/Delimited.h"
#include "StoreFixture.h"
#include "store/FileError.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace karvel;
using namespace karvel::test;

namespace {

using Values = std::array<std::string, 7>;

std::vector<std::string> ImportedNames(const std::string& bytes, char separator = ',')
{
    ScratchFolder folder;
    WriteFile(folder.File("in.csv"), bytes);
    ContactList list;
    NoStatusLine status;
    ImportDelimitedFile(list, folder.File("in.csv"), separator, status);
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.At(i).Name);
    return names;
}

Contact Full(const char* name, const char* company, const char* address, const char* phone,
             const char* fax, const char* email, const char* notes, int category)
{
    Contact c;
    c.Name = name;
    c.Company = company;
    c.Address = address;
    c.Phone = phone;
    c.Fax = fax;
    c.EMail = email;
    c.Notes = notes;
    c.Category = category;
    return c;
}

} // namespace

TEST(Delimited, SplitsALineIntoSevenValues)
{
    struct Case
    {
        const char* line;
        char separator;
        Values values;
    } cases[] = {
        {"a,b,,d", ',', {"a", "b", "", "d", "", "", ""}},
        {"1,2,3,4,5,6,7,8", ',', {"1", "2", "3", "4", "5", "6", "7,8"}},
        {"1,2,3,4,5,6,", ',', {"1", "2", "3", "4", "5", "6", ""}},
        {"1,2,3,4,5,6", ',', {"1", "2", "3", "4", "5", "6", ""}},
        {",,,,,,", ',', {"", "", "", "", "", "", ""}},
        {"\"Smith, John\",Acme", ',', {"Smith, John", "Acme", "", "", "", "", ""}},
        {"\"a\"\"b\",c", ',', {"ab", "c", "", "", "", "", ""}},
        {"ab\"c,d\"e,f", ',', {"abc,de", "f", "", "", "", "", ""}},
        {"a,\"\",c", ',', {"a", "", "c", "", "", "", ""}},
        {"\"\"", ',', {"", "", "", "", "", "", ""}},
        {"   ", ',', {"   ", "", "", "", "", "", ""}},
        {"a\nb,c", ',', {"a\nb", "c", "", "", "", "", ""}},
        {"1,2,3,4,5,6,\"x,y\",z", ',', {"1", "2", "3", "4", "5", "6", "x,y,z"}},
        {"1,2,3,4,5,6,7\"8,9", ',', {"1", "2", "3", "4", "5", "6", "78,9"}},
        // An odd number of quotes: the open quote runs to the line's end.
        {"\"open,quote,here", ',', {"open,quote,here", "", "", "", "", "", ""}},
        {"a,b\"c,d,e", ',', {"a", "bc,d,e", "", "", "", "", ""}},
        // The tab format: commas are ordinary characters.
        {"a\tb,c\t\"x\ty\"", '\t', {"a", "b,c", "x\ty", "", "", "", ""}},
        {"Name,Company,Address", '\t', {"Name,Company,Address", "", "", "", "", "", ""}},
        {"\xE9t\xE9,\x80", ',', {"\xE9t\xE9", "\x80", "", "", "", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDelimitedLine(c.line, c.separator), c.values) << c.line;
}

TEST(Delimited, TheReaderEndsLinesAtCarriageReturnsAndTheFileAtCtrlZ)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* what;
        std::string bytes;
        Names names;
    } cases[] = {
        {"CR LF, lone CR, no final line end", "A\r\nB\rC\r\n\r\nD", {"A", "B", "C", "D"}},
        {"a lone LF is content", "A\nB\r\n", {"A\nB"}},
        {"only one LF is skipped", "A\r\n\nB", {"A", "\nB"}},
        {"CR CR LF gives an empty line", "A\r\r\nB", {"A", "B"}},
        {"Ctrl+Z ends the file",
         std::string("A\r\n\x1A"
                     "B\r\n"),
         {"A"}},
        {"Ctrl+Z inside a line",
         std::string("AB\x1A"
                     "C"),
         {"AB"}},
        {"only empty lines", "\r\n\r\n\r", {}},
        {"spaces are a contact", "   \r\n", {"   "}},
        {"an odd quote does not carry over", "\"open,x\r\nnext,y\r\n", {"open,x", "next"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportedNames(c.bytes), c.names) << c.what;
}

TEST(Delimited, LinesRunAcrossReadBlocks)
{
    // A line of a mebibyte whose CR is the last byte of one read block and
    // whose LF is the first of the next; the LF must not open a new line.
    const std::string big(1048575, 'x');
    auto names = ImportedNames(big + "\r\nB\r\n" + std::string(3000000, 'y') + "\r\nC");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], big);
    EXPECT_EQ(names[1], "B");
    EXPECT_EQ(names[2].size(), 3000000u);
    EXPECT_EQ(names[3], "C");
}

TEST(Delimited, ImportAppendsFieldsInFileOrderAsOneBulkChange)
{
    CountingView view;
    ScratchFolder folder;
    const std::string path = folder.File("in.tsv");
    const std::string longNotes(300, 'n'); // not cut to any capacity
    WriteFile(path, "name\tcompany\taddress\tphone\tfax\temail\t" + longNotes + "\r\nsecond\r\n");

    ContactList list;
    list.Add(Full("already", "", "", "", "", "", "", 4));
    list.Bind(&view);
    StatusRecorder status;
    ImportDelimitedFile(list, path, '\t', status);

    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(1),
              Full("name", "company", "address", "phone", "fax", "email", longNotes.c_str(), 0));
    EXPECT_EQ(list.At(2), Full("second", "", "", "", "", "", "", 0));
    EXPECT_TRUE(list.Modified);
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(view.others, 0);
    EXPECT_EQ(status.Updates, (std::vector<std::pair<int, std::string>>{
                                  {1, "Importing record(s) from file..."}, {1, ""}}));
}

TEST(Delimited, ImportOfAMissingFileFailsBeforeAnythingIsAppended)
{
    ScratchFolder folder;
    ContactList list;
    NoStatusLine status;
    try {
        ImportDelimitedFile(list, folder.File("nothing.csv"), ',', status);
        FAIL() << "a missing file must fail";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Modified);
}

TEST(Delimited, ExportWritesQuotedFieldsWithTheCommaHeaderInBothFormats)
{
    ContactList list;
    list.Add(Full("Ann \"Q\"", "A, B",
                  "Stra\xDF"
                  "e",
                  "1", "", "e@x", "n\tm", 5));
    list.Add(Full("", "", "", "", "", "", "", 0));
    const std::string header = "Name,Company,Address,Phone,Fax,EMail,Notes\r\n";
    struct Case
    {
        char separator;
        std::string bytes;
    } cases[] = {
        {',', header +
                  "\"Ann \"Q\"\",\"A, B\",\"Stra\xDF"
                  "e\",\"1\",\"\",\"e@x\",\"n\tm\"\r\n" +
                  "\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"},
        {'\t', header +
                   "\"Ann \"Q\"\"\t\"A, B\"\t\"Stra\xDF"
                   "e\"\t\"1\"\t\"\"\t\"e@x\"\t\"n\tm\"\r\n" +
                   "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\r\n"},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.File("out");
        WriteFile(path, std::string(5000, 'o')); // an existing file is replaced whole
        StatusRecorder status;
        ExportDelimitedFile(list, path, c.separator, status);
        EXPECT_EQ(ReadFile(path), c.bytes);
        EXPECT_EQ(status.Updates,
                  (std::vector<std::pair<int, std::string>>{{1, "Exporting record(s) to file"},
                                                            {0, "1 object(s)"},
                                                            {0, "2 object(s)"},
                                                            {0, "2 object(s)"},
                                                            {1, ""}}));
    }

    ContactList empty;
    StatusRecorder status;
    ExportDelimitedFile(empty, folder.File("empty.csv"), ',', status);
    EXPECT_EQ(ReadFile(folder.File("empty.csv")), header);
    EXPECT_EQ(status.Updates,
              (std::vector<std::pair<int, std::string>>{
                  {1, "Exporting record(s) to file"}, {0, "0 object(s)"}, {1, ""}}));
}

TEST(Delimited, ExportThenImportAddsTheHeaderAsAContact)
{
    ContactList list;
    list.Add(Full("Zo\xEB, Smith", "Acme", "1 Road", "555", "556", "z@acme", "likes tea", 9));
    list.Add(Full("Bob", "", "", "", "", "", "", 14));
    ScratchFolder folder;
    struct Case
    {
        char separator;
        Contact header;
    } cases[] = {
        {',', Full("Name", "Company", "Address", "Phone", "Fax", "EMail", "Notes", 0)},
        {'\t', Full("Name,Company,Address,Phone,Fax,EMail,Notes", "", "", "", "", "", "", 0)},
    };
    for (const auto& c : cases) {
        NoStatusLine status;
        ExportDelimitedFile(list, folder.File("round"), c.separator, status);
        ContactList back;
        ImportDelimitedFile(back, folder.File("round"), c.separator, status);
        ASSERT_EQ(back.Count(), 3);
        EXPECT_EQ(back.At(0), c.header);
        for (int i = 0; i < 2; ++i) {
            Contact expected = list.At(i);
            expected.Category = 0; // the format has no category
            EXPECT_EQ(back.At(i + 1), expected) << i;
        }
    }
}

TEST(Delimited, ValuesWithQuotesPairUpAfreshWhenReadBack)
{
    ContactList list;
    list.Add(Full("say \"hi\"", "a\"b,c", "", "", "", "", "", 0));
    ScratchFolder folder;
    NoStatusLine status;
    ExportDelimitedFile(list, folder.File("q.csv"), ',', status);
    ContactList back;
    ImportDelimitedFile(back, folder.File("q.csv"), ',', status);
    ASSERT_EQ(back.Count(), 2);
    // An even number of quotes and no separator: back without the quotes.
    EXPECT_EQ(back.At(1).Name, "say hi");
    // The comma of "a\"b,c" now stands outside quotes and ends the field;
    // the odd quote then keeps the rest of the line inside quotes.
    EXPECT_EQ(back.At(1).Company, "ab");
    EXPECT_EQ(back.At(1).Address, "c,,,,,");
    EXPECT_EQ(back.At(1).Notes, "");
}

TEST(Delimited, ImportRefusesWhatIsNotAFileInsteadOfWaiting)
{
    // A pipe would make the reader wait for a writer for ever.
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0644), 0);
    ContactList list;
    NoStatusLine status;
    for (const std::string& path : {folder.File("pipe"), folder.Path()}) {
        try {
            ImportDelimitedFile(list, path, ',', status);
            ADD_FAILURE() << path;
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), "File access denied") << path;
        }
    }
    EXPECT_EQ(list.Count(), 0);
}

TEST(Delimited, ExportOverAFolderFailsAndCreatesNothing)
{
    ScratchFolder folder;
    ASSERT_EQ(::mkdir(folder.File("out.csv").c_str(), 0755), 0);
    ContactList list;
    list.Add(Full("x", "", "", "", "", "", "", 0));
    NoStatusLine status;
    try {
        ExportDelimitedFile(list, folder.File("out.csv"), ',', status);
        FAIL() << "exporting over a folder must fail";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    EXPECT_THROW(ExportDelimitedFile(list, folder.File("no/such/out.csv"), ',', status), FileError);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.csv"}));
}
