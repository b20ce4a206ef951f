// vCard files on disk: the import and export, telling a vCard file by its
// content, the round trip, and another program reading what we write.
#include "store/VCard.h"

#include "StoreFixture.h"
#include "store/AnsiText.h"
#include "store/FileError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace karvel;
using namespace karvel::test;

namespace {

// Every name holds a comma, a semicolon, a backslash and quotes, so a category survives an export
// and import only if escaping and splitting agree. The number keeps the names distinct, which lets
// an import find the right index again.
std::array<std::string, 15> Categories()
{
    std::array<std::string, 15> names;
    for (int k = 0; k < 15; ++k)
        names[static_cast<std::size_t>(k)] = "Group, " + std::to_string(k) + "; \\\"x\"";
    return names;
}

// Runs a program without a shell, its standard output into a file; returns
// its exit status (-1 when it could not run).
int RunProgram(const std::vector<std::string>& argv, const std::string& output)
{
    const pid_t pid = ::fork();
    // The child leaves only through execv or _exit, so it never returns into the test run or
    // flushes output buffers copied from the parent.
    if (pid == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            ::_exit(127);
        ::dup2(fd, 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execv takes no count and finds the end of the arguments by this null pointer. It does
        // not search PATH either, so argv[0] has to be a full path.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork or wait, or a death by signal, gives -1. A program that execv cannot start
    // shows up as exit status 127 instead.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Two lower-case digits per byte, the form Python's bytes.hex() prints, so that both sides can be
// compared as text. The unsigned loop variable keeps b >> 4 within 0 to 15 for bytes above 0x7F.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Contacts that hold, between them, every character of the code page that
// a name may hold (all but the control characters), and in every field the
// characters that the format must escape or quote.
std::vector<Contact> EveryCharacter()
{
    // 0x21 to 0xFF without 0x7F makes 222 characters. Cut into twelves they give 19 contacts, the
    // last with 6 characters, which still leaves one for the part of the name after the blank.
    std::string characters;
    for (int b = 0x21; b <= 0xFF; ++b)
        if (b != 0x7F)
            characters += static_cast<char>(b);
    std::vector<Contact> contacts;
    for (std::size_t at = 0, k = 0; at < characters.size(); at += 12, ++k) {
        const std::string piece = characters.substr(at, 12);
        Contact c;
        // The pieces hold no blank (0x20), so the one put in after five characters is the first in
        // the name, where surname and given names are divided.
        c.Name = piece.substr(0, 5) + " " + piece.substr(5) + " ,;\\\"end";
        c.Company = "Co " + piece + ", Inc; \\ \"q\"";
        c.Phone = "+1 " + piece;
        c.Fax = piece + ";,";
        c.EMail = piece + "@example.org";
        c.Address = piece + ", Road; 1\\2";
        c.Notes = "note " + piece + " ,;\\\"";
        // Contacts 0 to 14 use each category once, and contact 15 starts again at 0.
        c.Category = static_cast<int>(k % 15);
        contacts.push_back(c);
    }
    return contacts;
}

// Adding contacts this way leaves Modified unset, which the export test relies on when it expects
// the flag to be false afterwards.
void Fill(ContactList& list, const std::vector<Contact>& contacts)
{
    for (const Contact& c : contacts)
        list.Add(c);
}

} // namespace

TEST(VCardFile, ImportAppendsOneContactPerCardAsOneBulkChange)
{
    ScratchFolder folder;
    const std::string path = folder.File("in.vcf");
    // The first card has a structured name. The second has a character outside the code page and a
    // long note. The third is empty and still has to become a contact, one equal to a default
    // Contact.
    WriteFile(path, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Ann;;;\r\nTEL:1\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8:\xE5\xB1\xB1 Li\r\n"
                    "NOTE:" +
                        std::string(300, 'n') +
                        "\r\nEND:VCARD\r\n"
                        "BEGIN:VCARD\r\nEND:VCARD\r\n");
    CountingView view;
    ContactList list;
    Contact before;
    before.Name = "already";
    list.Add(before);
    // The view is bound after the first contact was added, so it hears only the signals of the
    // import.
    list.Bind(&view);
    StatusRecorder status;
    const VCardImport result = ImportVCardFile(list, path, Categories(), status);
    EXPECT_EQ(result.Added, 3);
    EXPECT_EQ(result.WithReplacedCharacters, 1);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.At(0).Name, "already");
    EXPECT_EQ(list.At(1).Name, "Doe Ann");
    EXPECT_EQ(list.At(1).Phone, "1");
    EXPECT_EQ(list.At(2).Name, "? Li");
    EXPECT_EQ(list.At(2).Notes.size(), 300u); // not cut to any capacity
    EXPECT_EQ(list.At(3), Contact());
    EXPECT_TRUE(list.Modified);
    // Three contacts arrive as one reset and no single insertions.
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(view.others, 0);
    EXPECT_EQ(status.Updates, (std::vector<std::pair<int, std::string>>{
                                  {1, "Importing record(s) from file..."}, {1, ""}}));
}

TEST(VCardFile, WindowsAndPiecesReadLikeOneReaderOfTheWhole)
{
    // Cards that end where they should, cards that do not, and lines that
    // only look like a card's end, among many plain cards, so that windows
    // and pieces are cut everywhere.
    std::string text;
    // Each case of the switch comes up five times in 40 rounds. The folded NOTE loses its line
    // break and one blank, so it reads "x y", and read() compares notes as well as names.
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        text += "BEGIN:VCARD\r\nFN:Plain " + n + "\r\nNOTE:x\r\n  y\r\nEND:VCARD\r\n";
        switch (i % 8) {
        case 1: // nested in AGENT, then a card right after the nested END
            text += "BEGIN:VCARD\r\nFN:Outer " + n +
                    "\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Agent\r\nEND:VCARD\r\n"
                    "BEGIN:VCARD\r\nFN:After agent " +
                    n + "\r\nEND:VCARD\r\n";
            break;
        case 2: // an END:VCARD that belongs to a quoted-printable value
            // The "=" at the end of the AGENT line joins the next line to its value, so cutting
            // the text at every line that reads END:VCARD would split this card.
            text += "BEGIN:VCARD\r\nFN:Soft " + n +
                    "\r\nAGENT;ENCODING=QUOTED-PRINTABLE:=\r\nEND:VCARD\r\nBEGIN:VCARD\r\n"
                    "FN:Nested\r\nEND:VCARD\r\nNOTE:outer again\r\nEND:VCARD\r\n";
            break;
        case 3: // no END
            text += "BEGIN:VCARD\r\nFN:Unended " + n + "\r\n";
            break;
        case 4: // LF, CR and lower case
            text += "begin:vcard\nFN:Lf " + n + "\nend:vcard\nBEGIN:VCARD\rFN:Cr " + n +
                    "\rEND:VCARD\r";
            break;
        case 5: // blanks and other lines between cards
            // The END:VCARD here closes nothing, as no card is open, and must not add a contact.
            // The trailing blanks must not hide a BEGIN or an END.
            text += "\r\n  \r\nX-JUNK:1\r\nEND:VCARD  \r\nBEGIN:VCARD  \r\nFN:Spaced " + n +
                    "\r\nEND:VCARD\r\n";
            break;
        }
    }
    text += "BEGIN:VCARD\r\nFN:Cut off at the end";
    ScratchFolder folder;
    const std::string path = folder.File("many.vcf");
    WriteFile(path, text);
    // Imports the same file into a fresh list with the given window size and returns what was read
    // as "name/notes", in list order.
    const auto read = [&](std::size_t windowBytes) {
        ContactList list;
        NoStatusLine status;
        ImportVCardFile(list, path, Categories(), status, windowBytes);
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i)
            names.push_back(list.At(i).Name + "/" + list.At(i).Notes);
        return names;
    };
    // A window of 16 MiB holds the whole text at once and gives the result that the small windows
    // must match.
    const std::vector<std::string> whole = read(std::size_t{1} << 24);
    // 40 plain cards, 10 from the outer and following cards of case 1, 5 soft ones, 5 unended, 10
    // with LF or CR, 5 spaced and the cut-off one: 76. The cards nested in an AGENT add none.
    EXPECT_EQ(whole.size(), 40u + 10 + 5 + 5 + 10 + 5 + 1);
    // 16 bytes are less than any card in the text, so every card then spans several windows.
    for (std::size_t windowBytes : {16u, 100u, 333u, 1024u, 4096u})
        EXPECT_EQ(read(windowBytes), whole) << "windows of " << windowBytes;
}

TEST(VCardFile, AFileWithoutACardOrThatCannotBeReadAddsNothing)
{
    ScratchFolder folder;
    // An empty file, a CSV file and a card's end without its beginning all count as holding no
    // vCard.
    for (const char* bytes :
         {"", "Name,Company\r\n\"Ann\",\"Acme\"\r\n", "END:VCARD\r\nFN:x\r\n"}) {
        WriteFile(folder.File("none.vcf"), bytes);
        ContactList list;
        StatusRecorder status;
        try {
            ImportVCardFile(list, folder.File("none.vcf"), Categories(), status);
            ADD_FAILURE() << "no error for " << bytes;
        } catch (const NoVCardError& e) {
            EXPECT_STREQ(e.what(), "The file holds no vCard.");
        }
        EXPECT_EQ(list.Count(), 0);
        EXPECT_FALSE(list.Modified);
        // The last update clears the panel, so a failed import leaves no operation text standing.
        EXPECT_EQ(status.Updates.back(), (std::pair<int, std::string>{1, ""}));
    }
    ContactList list;
    NoStatusLine status;
    try {
        ImportVCardFile(list, folder.File("missing.vcf"), Categories(), status);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_FALSE(list.Modified);
}

TEST(VCardFile, AVCardFileIsKnownByItsFirstLineThatIsNotBlank)
{
    // The first line that is not blank decides, and it has to be BEGIN:VCARD as a whole, in any
    // case of letters, with blanks around it or a byte order mark before it allowed. A card
    // further down does not make a CSV file a vCard file. The 200000 empty lines show that the
    // search does not give up after a short first read.
    struct Case
    {
        std::string bytes;
        bool vcard;
    } cases[] = {
        {"BEGIN:VCARD\r\nEND:VCARD\r\n", true},
        {"\r\n \t\r\n\nbegin:vCard\n", true},
        {"\xEF\xBB\xBF"
         "BEGIN:VCARD\r\n",
         true},
        {"  BEGIN:VCARD", true},
        {"BEGIN:VCARD  \r\n", true},
        {"BEGIN:VCARDS\r\n", false},
        {"BEGIN:VCALENDAR\r\n", false},
        {"Name,Company,Address,Phone,Fax,EMail,Notes\r\nBEGIN:VCARD\r\n", false},
        {"\"BEGIN:VCARD\"\r\n", false},
        {"", false},
        {std::string(200000, '\n') + "BEGIN:VCARD", true},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        WriteFile(folder.File("f"), c.bytes);
        EXPECT_EQ(IsVCardFile(folder.File("f")), c.vcard) << c.bytes.substr(0, 60);
    }
    // A missing file and a folder answer false instead of throwing, unlike the import, which
    // reports a missing file as an error.
    EXPECT_FALSE(IsVCardFile(folder.File("missing")));
    EXPECT_FALSE(IsVCardFile(folder.Path()));
}

TEST(VCardFile, ExportWritesEveryContactAndCountsThem)
{
    ScratchFolder folder;
    const std::string path = folder.File("out.vcf");
    // The export has to replace what was there, not append to it.
    WriteFile(path, "old content");
    ContactList list;
    Contact a;
    a.Name = "Doe Ann";
    a.Phone = "555";
    a.Category = 3;
    Contact b;
    b.Name = "Roe";
    Fill(list, {a, b});
    StatusRecorder status;
    ExportVCardFile(list, path, Categories(), status);
    // The name is stored surname first, so "Doe Ann" becomes N:Doe;Ann but FN:Ann Doe. The second
    // contact never set a category and gets the name of number 0. Fields without text write no
    // line.
    EXPECT_EQ(ReadFile(path), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Ann;;;\r\nFN:Ann Doe\r\n"
                              "TEL;TYPE=VOICE:555\r\nCATEGORIES:Group\\, 3\\; \\\\\"x\"\r\n"
                              "END:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;;;;\r\nFN:Roe\r\n"
                              "CATEGORIES:Group\\, 0\\; \\\\\"x\"\r\nEND:VCARD\r\n");
    // Panel 1 holds the operation's text and panel 0 the running count. The total is sent once
    // more at the end, which is why "2 object(s)" comes twice.
    EXPECT_EQ(status.Updates,
              (std::vector<std::pair<int, std::string>>{{1, "Exporting record(s) to file"},
                                                        {0, "1 object(s)"},
                                                        {0, "2 object(s)"},
                                                        {0, "2 object(s)"},
                                                        {1, ""}}));
    EXPECT_FALSE(list.Modified);

    // An empty list gives an empty file.
    ContactList none;
    ExportVCardFile(none, path, Categories(), status);
    EXPECT_EQ(ReadFile(path), "");
    // The recorder still holds the updates of the first export, so this counts from the end: the
    // last entry clears panel 1, and the one before it is the total.
    EXPECT_EQ(status.Updates.end()[-2], (std::pair<int, std::string>{0, "0 object(s)"}));

    // A failed export reports the error and leaves nothing behind.
    EXPECT_THROW(ExportVCardFile(list, folder.File("no folder/out.vcf"), Categories(), status),
                 FileError);
    // The earlier file is still the only one in the folder, so the failed export left no temporary
    // either.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.vcf"});
}

TEST(VCardFile, ARoundTripGivesBackEveryFieldAndCategory)
{
    const std::vector<Contact> contacts = EveryCharacter();
    ScratchFolder folder;
    ContactList list;
    Fill(list, contacts);
    NoStatusLine status;
    ExportVCardFile(list, folder.File("round.vcf"), Categories(), status);
    ContactList back;
    // Import gets the same category names as the export, because the file holds names and not
    // numbers.
    const VCardImport result =
        ImportVCardFile(back, folder.File("round.vcf"), Categories(), status);
    EXPECT_EQ(result.Added, static_cast<int>(contacts.size()));
    // Every character came from the code page, so none may be lost on the way through UTF-8 and
    // back.
    EXPECT_EQ(result.WithReplacedCharacters, 0);
    ASSERT_EQ(back.Count(), list.Count());
    for (int i = 0; i < back.Count(); ++i)
        EXPECT_EQ(back.At(i), list.At(i)) << list.At(i).Name;
}

TEST(VCardFile, AnotherParserReadsOurExport)
{
    const std::vector<Contact> contacts = EveryCharacter();
    ScratchFolder folder;
    ContactList list;
    Fill(list, contacts);
    NoStatusLine status;
    const std::string path = folder.File("export.vcf");
    ExportVCardFile(list, path, Categories(), status);
    // python3-vobject, the parser of Debian's python3-vobject package.
    WriteFile(folder.File("read.py"),
              "import sys, vobject\n"
              "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
              "for card in vobject.readComponents(text):\n"
              "    values = [card.fn.value, card.org.value[0], card.email.value, card.note.value]\n"
              "    print(' '.join(v.encode('utf-8').hex() for v in values))\n");
    // An exception in the script gives a status other than 0, so a card that the parser rejects
    // stops the test here.
    ASSERT_EQ(RunProgram({"/usr/bin/python3", folder.File("read.py"), path}, folder.File("out")), 0)
        << "python3-vobject must be installed (scripts/bootstrap)";
    std::string expected;
    for (const Contact& c : contacts) {
        // FN shows the given names first, so the expected text swaps the two sides of the first
        // blank: "Doe Ann" would be "Ann Doe".
        const std::size_t space = c.Name.find(' ');
        const std::string shown = c.Name.substr(space + 1) + " " + c.Name.substr(0, space);
        expected += Hex(AnsiToUtf8(shown)) + " " + Hex(AnsiToUtf8(c.Company)) + " " +
                    Hex(AnsiToUtf8(c.EMail)) + " " + Hex(AnsiToUtf8(c.Notes)) + "\n";
    }
    EXPECT_EQ(ReadFile(folder.File("out")), expected);
}
