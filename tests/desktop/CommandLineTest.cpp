// The command line and the address query of mail programs, on a real phone
// book file.
#include "mainwindow/CommandLine.h"
#include "mainwindow/AddressQuery.h"
#include "store/PhonebookFile.h"
#include "support/ScratchFolder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace karvel {
namespace {

using Action = CommandLine::Action;
using test::ScratchFolder;
using test::WriteFile;

TEST(CommandLineParse, EachFormOfTheCommandLine)
{
    struct Case
    {
        std::vector<std::string> args;
        Action action;
        std::string query, file;
    };
    // The word after --query is taken as its text even with a dash in front, as in "-x", but
    // --help still wins there. After "--" that ends: the same word is then a file name. Rows that
    // expect an error also expect an empty query and file.
    const Case cases[] = {
        {{}, Action::Run, "", ""},
        {{"people.vcf"}, Action::Run, "", "people.vcf"},
        {{"--", "--odd name.csv"}, Action::Run, "", "--odd name.csv"},
        {{"-"}, Action::Run, "", "-"},
        {{"--query", "smith"}, Action::Query, "smith", ""},
        {{"--query", "--help"}, Action::Help, "", ""}, // --help anywhere wins
        {{"--query=Jos\xc3\xa9"}, Action::Query, "Jos\xc3\xa9", ""},
        {{"--query", ""}, Action::Query, "", ""},
        {{"--query", "-x"}, Action::Query, "-x", ""},
        {{"a.csv", "--version"}, Action::Version, "", ""},
        {{"-h"}, Action::Help, "", ""},
        {{"--", "--help"}, Action::Run, "", "--help"},
        {{"--query"}, Action::Error, "", ""},
        {{"--query", "a", "b.csv"}, Action::Error, "", ""},
        {{"--query", "a", "--query", "b"}, Action::Error, "", ""},
        {{"a.csv", "b.csv"}, Action::Error, "", ""},
        {{"--frobnicate"}, Action::Error, "", ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        std::string shown;
        // The brackets keep an empty argument visible in a failure message: --query with an empty
        // text shows as [--query][].
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.QueryText, c.query) << shown;
        EXPECT_EQ(line.ImportFile, c.file) << shown;
        // Holds in both directions: an error must come with a message, and each other action must
        // leave it empty.
        EXPECT_EQ(line.Error.empty(), c.action != Action::Error) << shown;
    }
}

// Each contact gets the same phone text, so a search that looked at phones would find all of them
// for "smith" and break the expected output.
Contact Person(std::string name, std::string company, std::string email)
{
    Contact c;
    c.Name = std::move(name);
    c.Company = std::move(company);
    c.EMail = std::move(email);
    c.Phone = "555 smith"; // the phone is not searched
    return c;
}

// GoogleTest builds a new fixture for each test, so a test may overwrite or remove the phone book
// without affecting the next one.
class AddressQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Windows-1252 bytes, as the phone book stores them.
        Write({Person("M\xfcller, J\xfcrgen",
                      "Stra\xdf"
                      "enbau",
                      "jm@example.org"),
               Person("SMITH, Ann", "", "ann@example.org"), Person("Jones", "Smithson & Co", ""),
               Person("Tab\tName", "Line\nBreak", "t@example.org"),
               Person("\xc9lise", "", "elise@example.org")});
    }

    // The file is nothing but the encoded records one after another, in the order of the vector,
    // which is also the order the matches are expected in.
    void Write(const std::vector<Contact>& contacts)
    {
        std::string bytes;
        for (const Contact& c : contacts) {
            unsigned char record[RecordSize];
            EncodeRecord(c, record);
            bytes.append(reinterpret_cast<const char*>(record), RecordSize);
        }
        WriteFile(Phonebook(), bytes);
    }

    std::string Phonebook() const { return folder.File("KRV36.KRV"); }
    std::string Settings() const { return folder.File("KRV36.INI"); }

    // Returns the exit status and replaces out and err, so checks on them always concern the
    // latest call. The statuses expected below are 0 for a match, 1 for none and 2 for a phone
    // book that can't be read.
    int Query(const std::string& text)
    {
        std::ostringstream o, e;
        const int status = RunAddressQuery(text, Phonebook(), Settings(), o, e);
        out = o.str();
        err = e.str();
        return status;
    }

    ScratchFolder folder;
    std::string out, err;
};

TEST_F(AddressQuery, MatchesNameCompanyAndEMailInListOrderAsUtf8Lines)
{
    // Finds "SMITH, Ann" by name and Jones by the company "Smithson & Co". Each line is e-mail,
    // name and company with tabs between; an empty field keeps its tab, so the line of Jones
    // starts with one.
    EXPECT_EQ(Query("smith"), 0);
    EXPECT_EQ(out, "Searching...\n"
                   "ann@example.org\tSMITH, Ann\t\n"
                   "\tJones\tSmithson & Co\n");
    EXPECT_EQ(err, "");

    // Accented letters are matched exactly, in UTF-8 on both sides.
    EXPECT_EQ(Query("m\xc3\xbcller"), 0);
    // The stored byte FC comes out as C3 BC. The literal is split before "enbau" because a hex
    // escape would take the e as one more digit.
    EXPECT_EQ(out, "Searching...\njm@example.org\tM\xc3\xbcller, J\xc3\xbcrgen\tStra\xc3\x9f"
                   "enbau\n");
    EXPECT_EQ(Query("STRASSE"), 1); // no folding beyond a to z

    // Tabs and line breaks of a field would split the mail program's line.
    EXPECT_EQ(Query("t@example"), 0);
    EXPECT_EQ(out, "Searching...\nt@example.org\tTab Name\tLine Break\n");
}

TEST_F(AddressQuery, NothingMatchedExitsOne)
{
    // The empty text is here because it must match nothing, not every contact.
    for (const char* text : {"nobody", "", "\xc3\xa9lise", "555", "\xe2\x82\xac"}) {
        // é is not folded to É; the phone is not searched; € is in no contact.
        EXPECT_EQ(Query(text), 1) << text;
        // The first line is written even when no contact follows it.
        EXPECT_EQ(out, "Searching...\n") << text;
    }
    // The same name with its capital is found, so the miss above comes from the case of the
    // accented letter and not from its encoding.
    EXPECT_EQ(Query("\xc3\x89lise"), 0);
}

TEST_F(AddressQuery, AMissingPhonebookMatchesNothingAndADamagedOneIsAnError)
{
    std::remove(Phonebook().c_str());
    EXPECT_EQ(Query("a"), 1);
    EXPECT_EQ(err, "");
    // One whole record and 10 bytes more, so the reading runs out of data inside the second
    // record.
    WriteFile(Phonebook(), std::string(RecordSize + 10, '\0'));
    EXPECT_EQ(Query("a"), 2);
    EXPECT_NE(err.find("Read beyond end of file"), std::string::npos) << err;
}

TEST_F(AddressQuery, AVersionOnePhonebookIsReadInItsLayout)
{
    // 3 records of 247 bytes: only the version 1 layout fits.
    std::string bytes;
    for (const char* name : {"Ada", "Bob", "Cy"}) {
        std::string record(Version1RecordSize, '\0');
        // The name is stored with its length in byte 1 and its text from byte 2, so "Ada" puts 3
        // in byte 1 and fills bytes 2 to 4. Replacing as many bytes as are put in keeps the record
        // at its full size, on which the recognition of the layout depends.
        record[1] = static_cast<char>(std::strlen(name));
        record.replace(2, std::strlen(name), name);
        bytes += record;
    }
    WriteFile(Phonebook(), bytes);
    WriteFile(Settings(), "[Update]\nNeedRefresh=1\n");
    EXPECT_EQ(Query("b"), 0);
    // Only "Bob" contains a b; its e-mail and company are all zero bytes in the record and come
    // out empty.
    EXPECT_EQ(out, "Searching...\n\tBob\t\n");
    EXPECT_EQ(test::ReadFile(Settings()), "[Update]\nNeedRefresh=1\n"); // only read
}

} // namespace
} // namespace karvel
