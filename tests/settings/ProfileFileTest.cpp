// The sections-and-keys file: lookups, integers, the value limit, what a
// write keeps, the round trip of values, and garbage on disk.
#include "settings/ProfileFile.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <random>

using karvel::ProfileFile;
using karvel::SettingsWriteError;
using karvel::test::ReadFile;
using karvel::test::ScratchFolder;
using karvel::test::WriteFile;

namespace {

const std::string Sample = "top=outside any section\n"
                           "[Window]\n"
                           "Top=100\n"
                           "  Left  =  7  \n"
                           "Quoted=\"  two blanks  \"\n"
                           "Half=\"open\n"
                           "Empty=\n"
                           "Top=200\n"
                           "; a comment\n"
                           "[ modem ] trailing words\n"
                           "Prefix=ATX\n"
                           "[Open\n"
                           "Key=in a heading without a bracket\n"
                           "[WINDOW]\n"
                           "Left=999\n"
                           "Extra=1\n";

struct LookupCase
{
    const char* section;
    const char* key;
    const char* expected; // nullptr: the fallback
};

TEST(ProfileFileRead, LooksUpByTheRulesOfTheFormat)
{
    const LookupCase cases[] = {
        {"Window", "Top", "100"},               // the first of two equal keys
        {"wInDoW", "tOP", "100"},               // names ignore case
        {"Window", "Left", "7"},                // blanks round key and value go
        {"Window", "Quoted", "  two blanks  "}, // one pair of quotes is taken off
        {"Window", "Half", "\"open"},           // a lone quote stays
        {"Window", "Empty", ""},                // present but empty is not the fallback
        {"Window", "Missing", nullptr},
        {"Window", "Extra", nullptr}, // a second [WINDOW] is not looked at
        {"Modem", "Prefix", "ATX"},   // heading trimmed, words after ']' ignored
        {"Open", "Key", "in a heading without a bracket"},
        {"", "top", nullptr}, // lines before the first heading belong nowhere
        {"Nowhere", "Top", nullptr},
    };
    ProfileFile file = ProfileFile::FromText(Sample);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(file.ReadString(c.section, c.key, "<fallback>"),
                  c.expected ? c.expected : "<fallback>");
        EXPECT_EQ(file.HasKey(c.section, c.key), c.expected != nullptr);
    }
}

TEST(ProfileFileRead, SectionListsItsKeysInFileOrderOnce)
{
    ProfileFile file = ProfileFile::FromText("[Ports]\nCOM3 = /dev/ttyACM0\ncom1=/dev/ttyUSB0\n"
                                             "junk line\nCOM3=/dev/other\n[Next]\nA=1\n");
    using KV = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(file.Section("PORTS"), (KV{{"COM3", "/dev/ttyACM0"}, {"com1", "/dev/ttyUSB0"}}));
    EXPECT_TRUE(file.Section("None").empty());
}

TEST(ProfileFileRead, IntegersAreDecimalOrLongHexElseTheFallback)
{
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"007", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0x0", 0},
        {"0x7FFFFFFF", INT_MAX},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"\"12\"", 12}, // quotes come off before the number is read
        {"  9  ", 9},
        // Not a number: the fallback.
        {"0x", -99},
        {"0x80000000", -99},
        {"2147483648", -99},
        {"-2147483649", -99},
        {"99999999999999999999999", -99},
        {"0xG", -99},
        {"-0x10", -99},
        {"12abc", -99},
        {"1 2", -99},
        {"1e3", -99},
        {"abc", -99},
        {"-", -99},
        {"+", -99},
        {"", -99},
        {"$10", -99},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        ProfileFile file = ProfileFile::FromText(std::string("[S]\nK=") + text + "\n");
        EXPECT_EQ(file.ReadInteger("S", "K", -99), expected);
    }
    EXPECT_EQ(ProfileFile().ReadInteger("S", "K", 5), 5);
}

TEST(ProfileFileRead, TextValuesStopAt1023Characters)
{
    std::string exact(1023, 'a');
    std::string longer = std::string(1023, 'b') + "tail";
    ProfileFile file = ProfileFile::FromText("[S]\nExact=" + exact + "\nLong=" + longer +
                                             "\nQuoted=\" " + std::string(1030, 'c') + "\"\n");
    EXPECT_EQ(file.ReadString("S", "Exact", ""), exact);
    EXPECT_EQ(file.ReadString("S", "Long", ""), std::string(1023, 'b'));
    EXPECT_EQ(file.ReadString("S", "Quoted", ""), " " + std::string(1022, 'c'));
}

TEST(ProfileFileRead, SurvivesGarbage)
{
    // CR LF ends, no newline at the end, NUL bytes, a line of a megabyte.
    std::string nul("[S]\r\nA=x\0y\r\nB=2\r\n", 18);
    nul += std::string("\0\0\0=\0\n", 6) + "C=" + std::string(1 << 20, 'z') + "\nD=last";
    ProfileFile file = ProfileFile::FromText(nul);
    EXPECT_EQ(file.ReadString("S", "A", ""), std::string("x\0y", 3));
    EXPECT_EQ(file.ReadInteger("S", "B", 0), 2);
    EXPECT_EQ(file.ReadString("S", "C", "").size(), karvel::ProfileValueLimit);
    EXPECT_EQ(file.ReadString("S", "D", ""), "last");

    // Random bytes: nothing may crash, and what cannot be understood is kept.
    std::mt19937 random(7);
    std::string noise;
    for (int i = 0; i < 200000; ++i) {
        int r = static_cast<int>(random() % 40);
        noise += r == 0   ? '\n'
                 : r == 1 ? '['
                 : r == 2 ? ']'
                 : r == 3 ? '='
                 : r == 4 ? '\0'
                          : static_cast<char>(random());
    }
    noise += '\n';
    std::string withoutCr;
    for (std::size_t i = 0; i < noise.size(); ++i)
        if (!(noise[i] == '\r' && i + 1 < noise.size() && noise[i + 1] == '\n'))
            withoutCr += noise[i];
    ProfileFile junk = ProfileFile::FromText(noise);
    EXPECT_EQ(junk.ToText(), withoutCr);
    junk.WriteString("Window", "Top", "1");
    EXPECT_EQ(ProfileFile::FromText(junk.ToText()).ReadString("Window", "Top", ""), "1");
}

TEST(ProfileFileWrite, KeepsEverythingElseAndItsOrder)
{
    const std::string before = "; my settings\n"
                               "[Ports]\n"
                               "COM1 = /dev/ttyUSB0\n"
                               "\n"
                               "[Window]\n"
                               "top = 1\n"
                               "Left = 2\n"
                               "Unknown=kept\n"
                               "\n"
                               "\n"
                               "[Other]\n"
                               "X=\"  quoted  \"\n";
    ProfileFile file = ProfileFile::FromText(before);
    EXPECT_EQ(file.ToText(), before); // untouched, byte for byte

    file.WriteInteger("WINDOW", "Top", 5);    // in place, spelling of the file kept
    file.WriteInteger("Window", "Left", 2);   // same value: the line stays as it was
    file.WriteInteger("Window", "Height", 9); // new key: end of its section, before the blanks
    file.WriteString("Ports", "COM2", "/dev/ttyS1");
    file.WriteString("Update", "NeedRefresh", "0"); // new section at the end
    EXPECT_EQ(file.ToText(), "; my settings\n"
                             "[Ports]\n"
                             "COM1 = /dev/ttyUSB0\n"
                             "COM2=/dev/ttyS1\n"
                             "\n"
                             "[Window]\n"
                             "top=5\n"
                             "Left = 2\n"
                             "Unknown=kept\n"
                             "Height=9\n"
                             "\n"
                             "\n"
                             "[Other]\n"
                             "X=\"  quoted  \"\n"
                             "\n"
                             "[Update]\n"
                             "NeedRefresh=0\n");
}

TEST(ProfileFileWrite, FirstWriteListsKeysInWriteOrder)
{
    ProfileFile file;
    file.WriteInteger("B", "2", 2);
    file.WriteInteger("A", "1", 1);
    file.WriteInteger("B", "1", 1);
    file.WriteString("A", "0", "zero");
    EXPECT_EQ(file.ToText(), "[B]\n2=2\n1=1\n\n[A]\n1=1\n0=zero\n");
}

TEST(ProfileFileWrite, ValuesReadBackExactlyAsWritten)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  Friends  ", "  Friends  "},
        {" lead", " lead"},
        {"trail\t", "trail\t"},
        {"\"quoted\"", "\"quoted\""},
        {"\"\"", "\"\""},
        {"\"", "\""},
        {"\"open", "\"open"},
        {" \"x\" ", " \"x\" "},
        {"a\"b\"", "a\"b\""},
        {"a=b [c] ;d", "a=b [c] ;d"},
        {"", ""},
        {"   ", "   "},
        // A line break cannot be stored; it becomes a space.
        {"two\nlines", "two lines"},
        {"two\r\nlines", "two lines"},
        {"a\rb", "a\rb"}, // a lone CR ends no line
        {"cr\r", "cr\r"},
        {"end\n", "end "},
    };
    for (const auto& [written, expected] : cases) {
        SCOPED_TRACE(written);
        ProfileFile file;
        file.WriteString("S", "K", written);
        file.WriteString("S", "After", "x");
        ProfileFile back = ProfileFile::FromText(file.ToText());
        EXPECT_EQ(back.ReadString("S", "K", "<fallback>"), expected);
        EXPECT_EQ(back.ReadString("S", "After", ""), "x");
    }
}

TEST(ProfileFileDisk, MissingUnreadableAndOddPathsReadAsEmpty)
{
    ScratchFolder dir;
    ProfileFile missing(dir.File("none.ini"));
    EXPECT_FALSE(missing.ReadFailed());
    EXPECT_EQ(missing.ToText(), "");

    ProfileFile underFile(dir.File("none.ini/x.ini")); // not a folder on the way: as missing
    EXPECT_FALSE(underFile.ReadFailed());

    ::mkdir(dir.File("folder.ini").c_str(), 0755);
    ProfileFile folder(dir.File("folder.ini"));
    EXPECT_TRUE(folder.ReadFailed());
    EXPECT_EQ(folder.ReadString("S", "K", "d"), "d");

    // A pipe with no writer must not hang the reader.
    ASSERT_EQ(::mkfifo(dir.File("pipe.ini").c_str(), 0644), 0);
    ProfileFile pipe(dir.File("pipe.ini"));
    EXPECT_TRUE(pipe.ReadFailed());

    WriteFile(dir.File("real.ini"), "[S]\nK=v");
    ProfileFile real(dir.File("real.ini"));
    EXPECT_FALSE(real.ReadFailed());
    EXPECT_EQ(real.ReadString("s", "k", ""), "v");
}

TEST(ProfileFileDisk, SaveWritesTheWholeFileAndCreatesItsFolder)
{
    ScratchFolder dir;
    std::string path = dir.File("new/deeper/KRV36.INI");
    ProfileFile file(path);
    file.WriteString("S", "K", "  v  ");
    mode_t old = ::umask(022);
    file.Save();
    ::umask(old);
    EXPECT_EQ(ReadFile(path), "[S]\nK=\"  v  \"\n");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds the password's digest
    EXPECT_EQ(ProfileFile(path).ReadString("S", "K", ""), "  v  ");
}

TEST(ProfileFileDisk, FailedSaveNamesTheFile)
{
    ScratchFolder dir;
    WriteFile(dir.File("file"), "not a folder");
    ::mkdir(dir.File("KRV36.INI").c_str(), 0755);
    for (const std::string& path : {dir.File("file/KRV36.INI"), dir.File("KRV36.INI")}) {
        SCOPED_TRACE(path);
        ProfileFile file;
        file.WriteString("S", "K", "v");
        try {
            file.Save(path);
            ADD_FAILURE() << "no error";
        } catch (const SettingsWriteError& e) {
            EXPECT_STREQ(e.what(), "Unable to write to KRV36.INI");
        }
    }
    EXPECT_EQ(ReadFile(dir.File("file")), "not a folder");
}

} // namespace
