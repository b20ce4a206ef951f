// Comma- and tab-separated files: the line splitter, the reader's idea of a
// line and of the character set, the exact bytes of an export, and both
// round trips.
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

// The list that an import fills is gone once Import returns, so the names are copied out and kept
// beside the importer's own result.
struct Imported
{
    std::vector<std::string> names;
    DelimitedImport result;
};

// Writes the bytes to a scratch file and imports them into a list that starts empty, so names and
// counts come from these bytes alone. A window of 0 is not handed on: it picks the call without
// that argument, which leaves the size to the importer.
Imported Import(const std::string& bytes, char separator = ',', std::size_t window = 0)
{
    ScratchFolder folder;
    WriteFile(folder.File("in.csv"), bytes);
    ContactList list;
    NoStatusLine status;
    Imported out;
    out.result = window
                     ? ImportDelimitedFile(list, folder.File("in.csv"), separator, status, window)
                     : ImportDelimitedFile(list, folder.File("in.csv"), separator, status);
    for (int i = 0; i < list.Count(); ++i)
        out.names.push_back(list.At(i).Name);
    return out;
}

std::vector<std::string> ImportedNames(const std::string& bytes, char separator = ',')
{
    return Import(bytes, separator).names;
}

// The texts are C strings: bytes above 0x7F pass unchanged, but a text would end at its first zero
// byte. The category comes last because the file format does not carry it.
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

// Calls the splitter directly, with no file involved. Values the line lacks come back empty, and
// the seventh takes the rest of the line, separators included: "1,2,3,4,5,6,7,8" ends in "7,8".
// Quotes are still resolved in that rest, so "x""y","z" as the tail becomes x"y,z.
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
        // Inside quotes two quotes are one; outside they open and close.
        {"\"a\"\"b\",c", ',', {"a\"b", "c", "", "", "", "", ""}},
        {"\"\"\"The Bakery\"\"\",x", ',', {"\"The Bakery\"", "x", "", "", "", "", ""}},
        {"\"5\"\" floppy, black\",y", ',', {"5\" floppy, black", "y", "", "", "", "", ""}},
        {"\"\"\"\"", ',', {"\"", "", "", "", "", "", ""}},
        {"ab\"\"c,d", ',', {"abc", "d", "", "", "", "", ""}},
        {"\"a\"\"", ',', {"a\"", "", "", "", "", "", ""}},
        {"1,2,3,4,5,6,\"x\"\"y\",\"z\"", ',', {"1", "2", "3", "4", "5", "6", "x\"y,z"}},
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
    // The check does not stop at the first mismatch, so one run shows each broken rule with the
    // line that broke it.
    for (const auto& c : cases)
        EXPECT_EQ(SplitDelimitedLine(c.line, c.separator), c.values) << c.line;
}

// With a CR in the file, a CR ends the line and a single LF right after it is swallowed. In
// "A\r\n\nB" the first LF goes with the CR, while the second is content and becomes the start of
// the name "\nB". Empty lines yield no contact, but a line of spaces does.
TEST(Delimited, TheReaderEndsLinesAtCarriageReturnsAndTheFileAtCtrlZ)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* what;
        // Literals with \x1A are split before a following B or C, because a hex escape takes in
        // all the hex digits after it and "\x1AB" would be a single escape.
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

// The rule is chosen once for the whole file: a single CR before any Ctrl+Z makes each lone LF
// content. So "A\nB\nC\r" is one contact whose name holds two line feeds, while "A\nB\x1A\rC" has
// its CR behind the end mark and still splits at the LF.
TEST(Delimited, AFileWithoutAnyCarriageReturnEndsItsLinesAtLineFeeds)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* what;
        std::string bytes;
        Names names;
        bool lineFeedEnds;
    } cases[] = {
        {"LF ends", "A\nB\n\nC", {"A", "B", "C"}, true},
        {"one CR anywhere keeps the Windows rule", "A\nB\nC\r", {"A\nB\nC"}, false},
        {"a CR after Ctrl+Z does not count", std::string("A\nB\x1A\rC"), {"A", "B"}, true},
        {"quotes never carry over", "\"open,x\nnext,y\n", {"open,x", "next"}, true},
        {"no line end at all", "A,b", {"A"}, true},
    };
    for (const auto& c : cases) {
        const Imported got = Import(c.bytes);
        EXPECT_EQ(got.names, c.names) << c.what;
        EXPECT_EQ(got.result.Form.LineFeedEnds, c.lineFeedEnds) << c.what;
        // The list started empty, so the reported count must equal the names found; empty lines
        // may not be counted.
        EXPECT_EQ(got.result.Contacts, static_cast<int>(c.names.size())) << c.what;
    }
}

// Without a byte order mark, the text counts as UTF-8 only if it has multi-byte sequences and all
// of them are well formed. One stray byte such as \xE9, or a sequence cut off at the end, keeps
// the whole file byte for byte. Pure ASCII reports false, since both readings agree. A mark at the
// start settles it even when malformed bytes follow.
TEST(Delimited, UTF8FilesAreReadIntoTheCodePageCountingWhatItLacks)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
        bool utf8;
        // Characters and contacts are counted apart. The Polish name loses two letters and the
        // next line its tick, which makes 3 replaced characters in 2 contacts. A four-byte
        // sequence counts as one character, but the malformed overlong form gives one question
        // mark for each of its three bytes.
        long long replaced;
        int replacedContacts;
    } cases[] = {
        {"UTF-8 with LF", "Zo\xC3\xAB\nRen\xC3\xA9\n", {"Zo\xEB", "Ren\xE9"}, true, 0, 0},
        {"UTF-8 with CR LF", "\xE2\x82\xAC 5\r\n", {"\x80 5"}, true, 0, 0},
        {"characters the code page lacks",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA\n\xE2\x9C\x93 ok\nplain\n",
         {"?\xF3"
          "d?",
          "? ok", "plain"},
         true,
         3,
         2},
        {"a character beyond the basic plane is one", "a\xF0\x9F\x98\x80\n", {"a?"}, true, 1, 1},
        {"the byte order mark alone decides", bom + "Ann\r\n", {"Ann"}, true, 0, 0},
        {"byte order mark and bytes that are no UTF-8", bom + "a\xE9z\n", {"a?z"}, true, 1, 1},
        // An overlong quote is malformed, never a quote that splits the value.
        {"overlong form", bom + "a\xE0\x80\xA2,b\n", {"a???"}, true, 3, 1},
        // Windows files, byte for byte as before.
        {"Windows-1252", "Zo\xEB\r\n", {"Zo\xEB"}, false, 0, 0},
        {"UTF-8 look-alike next to a Windows byte",
         "\xC3\xA9\r\n\xE9\r\n",
         {"\xC3\xA9", "\xE9"},
         false,
         0,
         0},
        {"a sequence cut off by the end", "ab\xC3", {"ab\xC3"}, false, 0, 0},
        {"ASCII", "Ann\r\n", {"Ann"}, false, 0, 0},
        {"a byte order mark after Ctrl+Z", std::string("A\r\n\x1A") + bom, {"A"}, false, 0, 0},
    };
    for (const auto& c : cases) {
        const Imported got = Import(c.bytes);
        EXPECT_EQ(got.names, c.names) << c.what;
        EXPECT_EQ(got.result.Form.Utf8, c.utf8) << c.what;
        EXPECT_EQ(got.result.ReplacedCharacters, c.replaced) << c.what;
        EXPECT_EQ(got.result.ContactsWithReplacements, c.replacedContacts) << c.what;
    }
}

// Guards against deciding the line ending or the character set from the first window alone, which
// would misread the earlier lines once a late byte changes the verdict.
TEST(Delimited, TheFormIsTheWholeFilesWhateverTheReadWindow)
{
    // What decides the form stands far past the first window of 4 KiB.
    std::string lines;
    // Each line is 8 bytes plus the digits of its number, 22890 bytes in all, so the tail lies
    // beyond five full windows of 4096 bytes.
    for (int i = 0; i < 2000; ++i)
        lines += "name " + std::to_string(i) + ",x\n";
    // The 2000 middle lines plus the tail make 2001 contacts, and a head line makes 2002. In the
    // last case the late CR turns all line feeds into content: the file is one line, and its name
    // stops at the first comma, giving "name 0".
    struct Case
    {
        const char* what;
        std::string head, tail;
        std::size_t contacts;
        bool lineFeedEnds, utf8;
        std::string lastName;
    } cases[] = {
        {"a UTF-8 letter late", "", "Zo\xC3\xAB\n", 2001, true, true, "Zo\xEB"},
        {"a Windows byte late", "", "Zo\xEB\n", 2001, true, false, "Zo\xEB"},
        {"UTF-8 early, a Windows byte late", "\xC3\xA9\n", "\xE9\n", 2002, true, false, "\xE9"},
        {"a CR late", "", "end\r\n", 1, false, false, "name 0"},
    };
    for (const auto& c : cases) {
        const std::string bytes = c.head + lines + c.tail;
        const Imported got = Import(bytes, ',', 4096);
        // Must stop the test on a mismatch, because back() below is undefined on an empty vector.
        ASSERT_EQ(got.names.size(), c.contacts) << c.what;
        EXPECT_EQ(got.result.Form.LineFeedEnds, c.lineFeedEnds) << c.what;
        EXPECT_EQ(got.result.Form.Utf8, c.utf8) << c.what;
        EXPECT_EQ(got.names.back(), c.lastName) << c.what;
        // Every window gives what one read of the whole file gives.
        EXPECT_EQ(Import(bytes).names, got.names) << c.what;
    }
}

// The first line is compared as raw text after any byte order mark is dropped, not as split
// values. That is why the comma header is recognised in a tab file, where it would otherwise be
// one long name, and why the quoted form is an ordinary contact. An empty line before the header
// already makes it data, though that line yields no contact itself.
TEST(Delimited, AFirstLineThatIsExactlyTheExportHeaderIsNoContact)
{
    const std::string header = "Name,Company,Address,Phone,Fax,EMail,Notes";
    struct Case
    {
        const char* what;
        std::string bytes;
        char separator;
        std::vector<std::string> names;
        bool skipped;
    } cases[] = {
        {"comma", header + "\r\nAnn\r\n", ',', {"Ann"}, true},
        {"tab", header + "\r\nAnn\r\n", '\t', {"Ann"}, true},
        {"LF", header + "\nAnn\n", ',', {"Ann"}, true},
        {"byte order mark", "\xEF\xBB\xBF" + header + "\nAnn\n", ',', {"Ann"}, true},
        {"header alone", header, ',', {}, true},
        {"not the first line", "Ann\r\n" + header + "\r\n", ',', {"Ann", "Name"}, false},
        {"after an empty line", "\r\n" + header + "\r\n", ',', {"Name"}, false},
        {"quoted", "\"Name\",\"Company\"\r\n", ',', {"Name"}, false},
        {"longer", header + ",Category\r\n", ',', {"Name"}, false},
        {"other case", "name,company,address,phone,fax,email,notes\r\n", ',', {"name"}, false},
    };
    for (const auto& c : cases) {
        const Imported got = Import(c.bytes, c.separator);
        EXPECT_EQ(got.names, c.names) << c.what;
        EXPECT_EQ(got.result.HeaderSkipped, c.skipped) << c.what;
    }
}

TEST(Delimited, ImportCountsContactsWithTextsLongerThanTheirFields)
{
    // The limits are inclusive: 40 characters for a name, 20 for the phone and fax, 120 for the
    // notes. The first row sits exactly on three of them (name, fax and notes) and must not count.
    const std::string fits40(40, 'n'), long41(41, 'n'), notes120(120, 'x'), notes121(121, 'x');
    const std::string bytes = fits40 + ",,,," + std::string(20, 'f') + ",," + notes120 + "\r\n" +
                              long41 + "\r\n" +                           // a long name
                              "a,b,c," + std::string(21, '5') + "\r\n" +  // a long phone
                              long41 + ",,,,,," + notes121 + "\r\n" +     // counted once
                              "\"" + std::string(39, 'q') + "\"\"\"\r\n"; // 40 once read
    const Imported got = Import(bytes);
    ASSERT_EQ(got.names.size(), 5u);
    // The last row spends 43 bytes on its name, but the outer quotes go and the doubled one
    // becomes single: 39 + 1 = 40 characters, which fits.
    EXPECT_EQ(got.names[4].size(), 40u);
    // Rows two, three and four are the long ones. Row four exceeds both name and notes but adds
    // one, since contacts are counted and not fields.
    EXPECT_EQ(got.result.LongContacts, 3);

    // Counted after the conversion: two bytes of UTF-8 are one character.
    std::string utf8Name;
    // Ends up as 80 bytes for 40 characters; measuring before the conversion would report this
    // name as too long.
    for (int i = 0; i < 40; ++i)
        utf8Name += "\xC3\xA9";
    EXPECT_EQ(Import(utf8Name + "\n").result.LongContacts, 0);
}

// Checks that the reader carries both an unfinished line and a just-seen CR from one block to the
// next.
TEST(Delimited, LinesRunAcrossReadBlocks)
{
    // A line of a mebibyte whose CR is the last byte of one read block and
    // whose LF is the first of the next; the LF must not open a new line.
    const std::string big(1048575, 'x');
    // 1048575 letters put the CR at the last offset of the first mebibyte. The three million
    // letters of the third line then cover more than one further block, so a line has to be
    // gathered from several reads.
    auto names = ImportedNames(big + "\r\nB\r\n" + std::string(3000000, 'y') + "\r\nC");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], big);
    // If the CR were forgotten between blocks, the LF would count as content and this name would
    // be "\nB".
    EXPECT_EQ(names[1], "B");
    EXPECT_EQ(names[2].size(), 3000000u);
    EXPECT_EQ(names[3], "C");
}

// The import adds to what the list holds and leaves that contact at index 0. Texts beyond their
// field's capacity are counted elsewhere as long, yet arrive uncut, as the 300 characters of notes
// show.
TEST(Delimited, ImportAppendsFieldsInFileOrderAsOneBulkChange)
{
    CountingView view;
    ScratchFolder folder;
    const std::string path = folder.File("in.tsv");
    const std::string longNotes(300, 'n'); // not cut to any capacity
    WriteFile(path, "name\tcompany\taddress\tphone\tfax\temail\t" + longNotes + "\r\nsecond\r\n");

    ContactList list;
    list.Add(Full("already", "", "", "", "", "", "", 4));
    // Bound only after the first Add, so the counts below belong to the import alone.
    list.Bind(&view);
    StatusRecorder status;
    ImportDelimitedFile(list, path, '\t', status);

    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(1),
              Full("name", "company", "address", "phone", "fax", "email", longNotes.c_str(), 0));
    EXPECT_EQ(list.At(2), Full("second", "", "", "", "", "", "", 0));
    EXPECT_TRUE(list.Modified);
    // One reset and no other call means that the view does not hear of the contacts one by one.
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(view.others, 0);
    // The closing empty text wipes the message, so nothing stale stays on the status line.
    EXPECT_EQ(status.Updates, (std::vector<std::pair<int, std::string>>{
                                  {1, "Importing record(s) from file..."}, {1, ""}}));
}

// The file has to be opened before the list is touched: a failed import must neither append a
// contact nor mark the list as modified.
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

// Each field is quoted, even an empty one, so separators and tabs inside a text need no other
// escape. A quote is doubled inside the outer pair: Ann "Q" is written as "Ann ""Q""". The
// category is not written, and the header keeps its commas in the tab format, which is the form
// the import recognises.
TEST(Delimited, ExportWritesQuotedFieldsWithDoubledQuotesAndTheCommaHeaderInBothFormats)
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
                  "\"Ann \"\"Q\"\"\",\"A, B\",\"Stra\xDF"
                  "e\",\"1\",\"\",\"e@x\",\"n\tm\"\r\n" +
                  "\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"},
        {'\t', header +
                   "\"Ann \"\"Q\"\"\"\t\"A, B\"\t\"Stra\xDF"
                   "e\"\t\"1\"\t\"\"\t\"e@x\"\t\"n\tm\"\r\n" +
                   "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\r\n"},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.File("out");
        // The old content is far longer than the new, so a write that did not cut the file would
        // leave a visible tail of letters.
        WriteFile(path, std::string(5000, 'o')); // an existing file is replaced whole
        StatusRecorder status;
        ExportDelimitedFile(list, path, c.separator, status);
        EXPECT_EQ(ReadFile(path), c.bytes);
        // Two contacts give three counts, the last one repeated, while the empty list further down
        // gives a single count of 0.
        EXPECT_EQ(status.Updates,
                  (std::vector<std::pair<int, std::string>>{{1, "Exporting record(s) to file"},
                                                            {0, "1 object(s)"},
                                                            {0, "2 object(s)"},
                                                            {0, "2 object(s)"},
                                                            {1, ""}}));
    }

    // With no contacts the export still creates the file, holding the header line only.
    ContactList empty;
    StatusRecorder status;
    ExportDelimitedFile(empty, folder.File("empty.csv"), ',', status);
    EXPECT_EQ(ReadFile(folder.File("empty.csv")), header);
    EXPECT_EQ(status.Updates,
              (std::vector<std::pair<int, std::string>>{
                  {1, "Exporting record(s) to file"}, {0, "0 object(s)"}, {1, ""}}));
}

// The texts are chosen to clash with the format: separators, lone quotes and runs of quotes. A
// field of three quotes is written as eight, two outer and six doubled, and must come back as
// three.
TEST(Delimited, ExportThenImportGivesBackExactlyTheContactsExported)
{
    ContactList list;
    list.Add(Full("Zo\xEB, Smith", "Acme", "1 Road", "555", "556", "z@acme", "likes tea", 9));
    list.Add(Full("Bob", "", "", "", "", "", "", 14));
    list.Add(
        Full("5\" floppy, black", "\"The Bakery\"", "a\"b,c", "\"", "\"\"", "x\ty", "\"\"\"", 0));
    // A contact that spells out the header's words must survive. It is exported with quotes and is
    // not the first line, so it is not mistaken for the header.
    list.Add(Full("Name", "Company", "Address", "Phone", "Fax", "EMail", "Notes", 0));
    ScratchFolder folder;
    for (char separator : {',', '\t'}) {
        NoStatusLine status;
        ExportDelimitedFile(list, folder.File("round"), separator, status);
        ContactList back;
        const DelimitedImport result =
            ImportDelimitedFile(back, folder.File("round"), separator, status);
        EXPECT_TRUE(result.HeaderSkipped);
        EXPECT_EQ(result.Contacts, list.Count());
        // Stops here on a mismatch, since At throws for an index past the end.
        ASSERT_EQ(back.Count(), list.Count());
        for (int i = 0; i < list.Count(); ++i) {
            Contact expected = list.At(i);
            expected.Category = 0; // the format has no category
            EXPECT_EQ(back.At(i), expected) << i << " " << separator;
        }
    }
}

// The expected text is built by a separate, simple quoting routine, so an error in the exporter's
// block handling cannot hide in both sides.
TEST(Delimited, ExportDoublesQuotesInEveryPartOfALargeFile)
{
    // Far more than one write block, with quotes in the first and last parts.
    const auto quoted = [](const std::string& v) {
        std::string out = "\"";
        for (char c : v)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    ContactList list;
    std::string expected = "Name,Company,Address,Phone,Fax,EMail,Notes\r\n";
    for (int i = 0; i < 40000; ++i) {
        Contact c = Full(("n" + std::to_string(i)).c_str(), "c", "a", "p", "f", "e",
                         std::string(40, 'x').c_str(), 0);
        // Only three contacts hold quotes, two near the ends and one the very last, with long
        // stretches between them that need no doubling.
        if (i == 3 || i == 39990)
            c.Company = "5\" floppy";
        if (i == 39999)
            c.Notes = "\"\"";
        expected += quoted(c.Name) + "," + quoted(c.Company) + "," + quoted(c.Address) + "," +
                    quoted(c.Phone) + "," + quoted(c.Fax) + "," + quoted(c.EMail) + "," +
                    quoted(c.Notes) + "\r\n";
        // The move comes after the expected line is built, because c may no longer hold its texts
        // afterwards.
        list.Add(std::move(c));
    }
    ScratchFolder folder;
    NoStatusLine status;
    ExportDelimitedFile(list, folder.File("big.csv"), ',', status);
    // A row takes about 73 bytes, so 40000 of them come to some 2.9 million, above the 2097152
    // checked here. Shorter rows or fewer contacts could drop below it.
    ASSERT_GT(expected.size(), std::size_t{2} << 20); // more than one block
    // A plain comparison in EXPECT_TRUE keeps a failure from printing both multi-megabyte strings.
    EXPECT_TRUE(ReadFile(folder.File("big.csv")) == expected);
}

TEST(Delimited, QuotesWrittenWithoutDoublingReadAsTheyAlwaysDid)
{
    // `say "hi"` and `x"y"z` as an export wrote them before quotes were
    // doubled: an even number of quotes and no separator come back without
    // their quotes, as they always did.
    ScratchFolder folder;
    // In "say "hi"" the second quote closes, hi stands outside, and the last two open and close
    // again, leaving say hi. In "x"y"z" the four quotes pair up around x and z, leaving xyz.
    WriteFile(folder.File("q.csv"), "\"say \"hi\"\",\"x\"y\"z\",\"\",\"\",\"\",\"\",\"n\"\r\n");
    ContactList back;
    NoStatusLine status;
    ImportDelimitedFile(back, folder.File("q.csv"), ',', status);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.At(0), Full("say hi", "xyz", "", "", "", "", "n", 0));
}

TEST(Delimited, ImportRefusesWhatIsNotAFileInsteadOfWaiting)
{
    // A pipe would make the reader wait for a writer for ever.
    ScratchFolder folder;
    // The pipe is readable by its owner, so the refusal comes from its kind and not from its
    // permissions.
    ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0644), 0);
    ContactList list;
    NoStatusLine status;
    for (const std::string& path : {folder.File("pipe"), folder.Path()}) {
        try {
            ImportDelimitedFile(list, path, ',', status);
            // Records the failure without leaving the test, so the folder is still tried after the
            // pipe.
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
    // Only the folder made above may remain: no temporary file beside it, and no part of the path
    // no/such created on the way.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.csv"}));
}
