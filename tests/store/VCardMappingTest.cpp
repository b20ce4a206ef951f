// Which card property fills which contact field, and the card a contact
// makes.
#include "store/VCardMapping.h"

#include "store/VCardWriter.h"

#include <gtest/gtest.h>

#include <string>

using namespace karvel;

namespace {

// Names are in Windows-1252, like the contacts, so \xC9 is one character. The entries not set stay
// empty, which lets the tests check that a category without a name is neither written nor matched.
std::array<std::string, 15> Categories()
{
    std::array<std::string, 15> names;
    names[1] = "Friends";
    names[3] = "Work";
    names[8] = "Emergency";
    names[10] = "Business";
    names[12] = "business";  // the same name, a-z folded
    names[13] = "\xC9quipe"; // Équipe
    return names;
}

// Wraps the body in one card and maps it to a contact. Each body line must bring its own CR LF,
// since END:VCARD follows directly. at(0) throws if no card was parsed, so the test fails instead
// of reading past the end.
Contact FromCard(const std::string& body, bool* replaced = nullptr)
{
    const auto cards = ParseVCards("BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n");
    EXPECT_EQ(cards.size(), 1u);
    bool lost = false;
    Contact c = ContactFromVCard(cards.at(0), Categories(), lost);
    if (replaced)
        *replaced = lost;
    return c;
}

} // namespace

TEST(VCardMapping, TheNameIsSurnameFirstWithItsFallbacks)
{
    // The surname and given names of N come first, without middle name, prefix or suffix. If both
    // are empty, FN is used, then the first part of ORG, then an EMAIL. That last step takes the
    // first address even when a later one is marked as preferred, unlike the EMail field. A card
    // with none of these gets an empty name.
    struct Case
    {
        const char* body;
        const char* name;
    } cases[] = {
        {"N:Doe;John;;;\r\nFN:Johnny\r\n", "Doe John"},
        {"N:Doe;John,Paul;Quincy;Dr.;Jr.\r\n", "Doe John Paul"},
        {"N:van der Berg,Smith;Ann;;;\r\n", "van der Berg Smith Ann"},
        {"N:Doe;;;;\r\n", "Doe"},
        {"N:;Ann;;;\r\n", "Ann"},
        {"N:;;Middle;Dr.;\r\nFN:Ann Doe\r\n", "Ann Doe"},
        {"N:;;;;\r\nFN:  Ann Doe  \r\nORG:Acme\r\n", "Ann Doe"},
        {"ORG:Acme\\, Inc;Sales\r\nEMAIL:a@b.org\r\n", "Acme, Inc"},
        {"EMAIL:z@b.org\r\nEMAIL;TYPE=PREF:a@b.org\r\n", "z@b.org"},
        {"TEL:1\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromCard(c.body).Name, c.name) << c.body;
}

TEST(VCardMapping, PicksPhoneFaxEmailAndAddressByTypeAndPreference)
{
    // A preferred entry wins over an earlier one, and PREF=1 over PREF=2, separately for phone and
    // fax. A pager is never taken as the phone. A tel: URI loses its scheme in any case of
    // letters, has %20 decoded and keeps only ext of its parameters, while a sip: address stays as
    // it is. Address parts are trimmed, blank ones are dropped, and the rest, line breaks
    // included, are joined with ", ".
    struct Case
    {
        const char* body;
        const char* phone;
        const char* fax;
        const char* email;
        const char* address;
    } cases[] = {
        {"TEL:1\r\nTEL;TYPE=pref:2\r\nEMAIL:a@x\r\nEMAIL;PREF=1:b@x\r\n", "2", "", "b@x", ""},
        {"TEL;TYPE=FAX:9\r\nTEL;TYPE=PAGER:8\r\nTEL;TYPE=CELL:7\r\n", "7", "9", "", ""},
        {"TEL;TYPE=fax:1\r\nTEL;TYPE=fax,pref:2\r\nTEL;PREF=2:3\r\nTEL;PREF=1:4\r\n", "4", "2", "",
         ""},
        {"TEL;TYPE=PAGER:8\r\n", "", "", "", ""},
        {"TEL;VALUE=uri;TYPE=voice:tel:+1-555-555-5555;ext=5555\r\n", "+1-555-555-5555 ext. 5555",
         "", "", ""},
        {"TEL;VALUE=uri:tel:+49%2030%201234;phone-context=example.com\r\n", "+49 30 1234", "", "",
         ""},
        {"TEL;TYPE=fax:TEL:+1-555\r\n", "", "+1-555", "", ""},
        {"TEL:sip:ann@example.org\r\n", "sip:ann@example.org", "", "", ""},
        {"ADR:;;1 Road;Town;;12345;Land\r\nADR;TYPE=pref:PO 7; Apt 2 ;  ;City;Region;999;\r\n", "",
         "", "", "PO 7, Apt 2, City, Region, 999"},
        {"ADR:;;1 Road\\nFloor 2\\, left;Town\r\n", "", "", "", "1 Road, Floor 2, left, Town"},
        {"ADR:;;a,b;c\r\n", "", "", "", "a, b, c"},
    };
    for (const auto& c : cases) {
        const Contact contact = FromCard(c.body);
        EXPECT_EQ(contact.Phone, c.phone) << c.body;
        EXPECT_EQ(contact.Fax, c.fax) << c.body;
        EXPECT_EQ(contact.EMail, c.email) << c.body;
        EXPECT_EQ(contact.Address, c.address) << c.body;
    }
}

TEST(VCardMapping, CompanyNotesAndCategory)
{
    // Line breaks in a note become "; ", several in a row only one, and further NOTE lines are
    // joined the same way. "\r" is no escape of the format, so its two characters stay. The first
    // value in the card that names a category wins: "Nobody,friends,Work" gives 1. For BUSINESS
    // both 10 and 12 match and the later one is taken. Category 0 is the answer when nothing
    // matches.
    struct Case
    {
        const char* body;
        const char* company;
        const char* notes;
        int category;
    } cases[] = {
        {"ORG:Acme;Sales;East\r\nORG:Other\r\n", "Acme", "", 0},
        {"NOTE:one\\n\\ntwo\\r\\nthree\r\n", "", "one; two\\r; three", 0},
        {"NOTE:first\r\nNOTE:second\\nthird\r\n", "", "first; second; third", 0},
        {"NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0A=0D=0Ab\r\n", "", "a; b", 0},
        {"CATEGORIES:Nobody,friends,Work\r\n", "", "", 1},
        {"CATEGORIES:Nobody\r\nCATEGORIES: Work \r\n", "", "", 3},
        {"CATEGORIES:BUSINESS\r\n", "", "", 12},
        {"CATEGORIES:\xC3\xA9quipe\r\n", "", "", 0}, // only a-z are folded
        {"CATEGORIES:\xC3\x89quipe\r\n", "", "", 13},
        {"CATEGORIES:,\r\n", "", "", 0}, // an empty value names no category
    };
    for (const auto& c : cases) {
        const Contact contact = FromCard(c.body);
        EXPECT_EQ(contact.Company, c.company) << c.body;
        EXPECT_EQ(contact.Notes, c.notes) << c.body;
        EXPECT_EQ(contact.Category, c.category) << c.body;
    }
}

TEST(VCardMapping, CharactersThePhoneBookLacksBecomeQuestionMarks)
{
    struct Case
    {
        const char* body;
        const char* name; // Windows-1252
        bool replaced;
    } cases[] = {
        {"FN:Zo\xC3\xAB \xE2\x82\xAC\r\n", "Zo\xEB \x80", false},
        {"FN:\xE5\xB1\xB1\xE7\x94\xB0\r\n", "??", true},
        {"FN:Ren\x65\xCC\x81\r\n", "Ren\xE9", false}, // e and a combining acute: é
        {"FN:\xF0\x9F\x98\x80!\r\n", "?!", true},
        // Only the texts that are kept count.
        {"N:Doe;;;;\r\nFN:\xE5\xB1\xB1\r\nX-OTHER:\xE5\xB1\xB1\r\n", "Doe", false},
        {"N:Doe;;;;\r\nCATEGORIES:\xE5\xB1\xB1\r\n", "Doe", false},
    };
    for (const auto& c : cases) {
        bool replaced = false;
        EXPECT_EQ(FromCard(c.body, &replaced).Name, c.name) << c.body;
        EXPECT_EQ(replaced, c.replaced) << c.body;
    }
    bool replaced = false;
    EXPECT_EQ(FromCard("N:Doe;;;;\r\nNOTE:\xE5\xB1\xB1\r\n", &replaced).Notes, "?");
    EXPECT_TRUE(replaced);
}

TEST(VCardMapping, AContactMakesItsCard)
{
    // The name is divided at its first blank, so "John Paul" stays together as the given names.
    // The whole address goes into the street part of ADR, with its CR LF written as one \n escape.
    // Fax is empty and gets no line.
    Contact c;
    c.Name = "Doe John Paul";
    c.Company = "Acme, Inc; \\East";
    c.Phone = "+1 555";
    c.EMail = "john@acme.org";
    c.Address = "1 Road\r\nTown";
    c.Notes = "caf\xE9 \x80";
    c.Category = 10;
    std::string text;
    AppendVCard(text, VCardPropertiesOf(c, Categories()));
    EXPECT_EQ(text, "BEGIN:VCARD\r\nVERSION:3.0\r\n"
                    "N:Doe;John Paul;;;\r\n"
                    "FN:John Paul Doe\r\n"
                    "ORG:Acme\\, Inc\\; \\\\East\r\n"
                    "TEL;TYPE=VOICE:+1 555\r\n"
                    "EMAIL;TYPE=INTERNET:john@acme.org\r\n"
                    "ADR;TYPE=WORK:;;1 Road\\nTown;;;;\r\n"
                    "NOTE:caf\xC3\xA9 \xE2\x82\xAC\r\n"
                    "CATEGORIES:Business\r\n"
                    "END:VCARD\r\n");

    // A bare name: N and FN only; no category without a name.
    Contact bare;
    bare.Name = "Cher";
    bare.Category = 2;
    // AppendVCard adds to the end of the text, so the first card has to be cleared away.
    text.clear();
    AppendVCard(text, VCardPropertiesOf(bare, Categories()));
    EXPECT_EQ(text, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cher;;;;\r\nFN:Cher\r\nEND:VCARD\r\n");
}

TEST(VCardMapping, LongLinesFoldAt75OctetsBetweenCharacters)
{
    Contact c;
    c.Name = "Doe";
    // Twenty times \xE9 and forty times "ab" make 100 characters but 120 octets in UTF-8, so NOTE
    // cannot fit on one line and a limit counted in characters would come out wrong.
    for (int i = 0; i < 60; ++i)
        c.Notes += i % 3 == 0 ? "\xE9" : "ab"; // é takes two octets
    std::string text;
    AppendVCard(text, VCardPropertiesOf(c, Categories()));
    std::string unfolded;
    std::size_t from = 0;
    // Takes the text apart line by line and undoes the folding by hand, so the folds are checked
    // without relying on ParseVCards alone. Text after the last CR LF would fail the search for a
    // line end.
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(from, end - from);
        EXPECT_LE(line.size(), 75u) << line;
        // No line starts inside a character.
        ASSERT_FALSE(line.empty());
        // In UTF-8 the bytes 10xxxxxx continue a character, so a line that began with one would
        // have been cut inside it. On a continuation line the byte after the fold's blank is the
        // one that counts.
        EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80);
        if (line[0] == ' ') {
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80) << line;
            // Only one blank belongs to the fold; further blanks would be part of the value.
            unfolded += line.substr(1);
        } else {
            unfolded += (unfolded.empty() ? "" : "\n") + line;
        }
        from = end + 2;
    }
    const auto cards = ParseVCards(text);
    ASSERT_EQ(cards.size(), 1u);
    bool replaced = false;
    // The note has to come back in Windows-1252 exactly as it was set, with no fold left in it.
    EXPECT_EQ(ContactFromVCard(cards[0], Categories(), replaced).Notes, c.Notes);
    EXPECT_NE(unfolded.find("NOTE:" + EscapeVCardText(c.Notes)), std::string::npos);
}
