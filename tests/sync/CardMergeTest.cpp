// The card an upload sends: what a phone keeps that the phone book does not
// survives an edit here; only the fields that changed are written. Cards are
// read back with the vCard reader, property by property.
#include "sync/CardMerge.h"
#include "store/VCardReader.h"
#include "sync/SyncState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace karvel;

namespace {

// Only slots 8 and 9 have names, so a contact with category 9 and a card in the group "Family"
// stand for each other in these tests.
std::array<std::string, 15> Categories()
{
    std::array<std::string, 15> names;
    names[8] = "Business";
    names[9] = "Family";
    return names;
}

// A card as a phone writes it: Unicode beyond Windows-1252 in the name, a
// photo, a birthday, two numbers, a note longer than the phone book keeps,
// a group of the phone's own beside a category of the phone book.
const std::string PhoneCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:phone-1\r\n"
    "N:Ødegård-Łukasz;Jürgen 🎸;;;\r\n"
    "FN:Jürgen 🎸 Ødegård-Łukasz\r\n"
    "ORG:Acme;Research\r\n"
    "TEL;TYPE=CELL,PREF:+47 111\r\n"
    "TEL;TYPE=HOME:+47 222\r\n"
    "EMAIL;TYPE=HOME:j@example.org\r\n"
    "BDAY:1980-04-01\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP////////"
    "//////////////////////////////////////////////8=\r\n"
    "NOTE:" +
    std::string(300, 'n') +
    "\r\n"
    "CATEGORIES:Climbing,Family\r\n"
    "X-PHONE-ONLY:kept\r\n"
    "END:VCARD\r\n";

VCard Parsed(const std::string& text)
{
    // The count is an EXPECT because a function that returns a value cannot use ASSERT; the empty
    // card below keeps a failed parse from reading the front of an empty vector.
    std::vector<VCard> cards = ParseVCards(text);
    EXPECT_EQ(cards.size(), 1u) << text;
    return cards.empty() ? VCard() : cards.front();
}

// Every property but those named, as "NAME;params:value" lines.
std::vector<std::string> Lines(const VCard& card, std::vector<std::string> except = {})
{
    std::vector<std::string> lines;
    for (const VCardProperty& p : card.Properties) {
        if (std::find(except.begin(), except.end(), p.Name) != except.end())
            continue;
        std::string line = p.Name;
        // Every value is followed by a comma, the last one too: TEL;TYPE=CELL,PREF:+47 111 becomes
        // "TEL;TYPE=CELL,PREF,:+47 111". The expected lines further down are written in this form.
        for (const VCardParameter& parameter : p.Parameters) {
            line += ";" + parameter.Name + "=";
            for (const std::string& v : parameter.Values)
                line += v + ",";
        }
        lines.push_back(line + ":" + p.Value);
    }
    return lines;
}

TEST(CardMerge, ThePhoneBooksViewOfAPhoneCardIsCutToItsFields)
{
    const std::optional<Contact> c = ContactOfCard(PhoneCard, Categories());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Phone, "+47 111");
    // The card's note has 300 letters, and the contact gets only the first NotesCapacity of them.
    EXPECT_EQ(c->Notes, std::string(NotesCapacity, 'n'));
    // The card is in "Climbing" and "Family"; only the second is a category name here, so its
    // index is the result.
    EXPECT_EQ(c->Category, 9);
    EXPECT_FALSE(ContactOfCard("no card at all", Categories()));
}

TEST(CardMerge, AnUnchangedContactLeavesEveryPropertyAsThePhoneWroteIt)
{
    const Contact c = *ContactOfCard(PhoneCard, Categories());
    const VCard before = Parsed(PhoneCard);
    // The contact's note is shorter than the card's, yet it equals what the card itself would
    // give, so it must not count as an edit. Were the contact simply written over the card, the
    // 300 letters would come back cut. The lines are compared as vectors, so the order of the
    // properties has to survive too.
    const VCard after = Parsed(CardForUpload(PhoneCard, c, "phone-1", Categories()));
    EXPECT_EQ(after.Version, "3.0");
    EXPECT_EQ(Lines(after), Lines(before));
}

// Each field edited alone changes its own property and nothing else.
struct FieldEdit
{
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*edit)(Contact&);
    std::vector<std::string> touched;  // properties that may change
    std::vector<std::string> expected; // lines of those properties after the edit
};

class FieldEdits : public ::testing::TestWithParam<FieldEdit>
{
};

TEST_P(FieldEdits, ChangeOnlyTheirOwnProperties)
{
    const FieldEdit& e = GetParam();
    Contact c = *ContactOfCard(PhoneCard, Categories());
    e.edit(c);
    const VCard before = Parsed(PhoneCard);
    const VCard after = Parsed(CardForUpload(PhoneCard, c, "phone-1", Categories()));
    EXPECT_EQ(Lines(after, e.touched), Lines(before, e.touched));
    std::vector<std::string> touched;
    // The name must be followed by ";" or ":", otherwise the edit that touches "N" would also
    // collect the NOTE line.
    for (const std::string& line : Lines(after))
        for (const std::string& name : e.touched)
            if (line.rfind(name + ";", 0) == 0 || line.rfind(name + ":", 0) == 0)
                touched.push_back(line);
    EXPECT_EQ(touched, e.expected);
    // And the card gives the edited contact back.
    EXPECT_EQ(*ContactOfCard(CardForUpload(PhoneCard, c, "phone-1", Categories()), Categories()),
              KeptContact(c));
}

// Each expected list is in the card's order and in the form Lines gives. Fax shows that the HOME
// number is not mistaken for a fax: a third TEL is added after the two. Company replaces only the
// first part of ORG, keeps "Research" and escapes its comma. Name is surname first, so "Smith
// Anna" gives N:Smith;Anna and FN:Anna Smith.
const FieldEdit Edits[] = {
    {"Phone",
     [](Contact& c) { c.Phone = "+47 333"; },
     {"TEL"},
     {"TEL;TYPE=CELL,PREF,:+47 333", "TEL;TYPE=HOME,:+47 222"}},
    {"Fax",
     [](Contact& c) { c.Fax = "+47 444"; },
     {"TEL"},
     {"TEL;TYPE=CELL,PREF,:+47 111", "TEL;TYPE=HOME,:+47 222", "TEL;TYPE=FAX,:+47 444"}},
    {"EMailCleared", [](Contact& c) { c.EMail.clear(); }, {"EMAIL"}, {}},
    {"Company",
     [](Contact& c) { c.Company = "Beta, Inc."; },
     {"ORG"},
     {"ORG:Beta\\, Inc.;Research"}},
    {"Name",
     [](Contact& c) { c.Name = "Smith Anna"; },
     {"N", "FN"},
     {"N:Smith;Anna;;;", "FN:Anna Smith"}},
    {"Notes", [](Contact& c) { c.Notes = "short"; }, {"NOTE"}, {"NOTE:short"}},
    {"Address",
     [](Contact& c) { c.Address = "1 Main St; Oslo"; },
     {"ADR"},
     {"ADR;TYPE=WORK,:;;1 Main St\\; Oslo;;;;"}},
    // The category goes to CATEGORIES; the phone's own group stays.
    {"Category",
     [](Contact& c) { c.Category = 8; },
     {"CATEGORIES"},
     {"CATEGORIES:Business,Climbing"}},
};

// The name becomes the end of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(CardMerge, FieldEdits, ::testing::ValuesIn(Edits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardMerge, ANewCardHoldsTheContactAndItsUid)
{
    Contact c;
    c.Name = "Doe John";
    c.Phone = "111";
    c.Category = 9;
    // An empty old card means there is nothing to merge with, so the contact, the UID and the
    // version line are all the card can hold.
    const std::string text = CardForUpload("", c, "new-uid", Categories());
    const VCard card = Parsed(text);
    EXPECT_EQ(card.Version, "3.0");
    ASSERT_TRUE(card.First("UID"));
    EXPECT_EQ(card.First("UID")->Value, "new-uid");
    EXPECT_EQ(card.First("CATEGORIES")->Value, "Family");
    EXPECT_EQ(*ContactOfCard(text, Categories()), c);
}

TEST(CardMerge, AVersion4CardStaysVersion4AndAVersion21CardLosesItsOldEncodings)
{
    Contact c;
    c.Name = "Doe John";
    c.Phone = "999";
    const std::string v4 = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u\r\nN:Doe;John;;;\r\nFN:John Doe\r\n"
                           "TEL;VALUE=uri;TYPE=cell:tel:+1-555\r\nEND:VCARD\r\n";
    const VCard four = Parsed(CardForUpload(v4, c, "u", Categories()));
    EXPECT_EQ(four.Version, "4.0");
    // VALUE=uri must go along with the old number, since 999 is no URI, while TYPE=cell stays as
    // it was.
    EXPECT_EQ(Lines(four, {"N", "FN", "UID"}), std::vector<std::string>{"TEL;TYPE=cell,:999"});

    const std::string v21 = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John\r\n"
                            "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caf=C3=A9\r\n"
                            "TEL:1\r\nEND:VCARD\r\n";
    // Taken from the card itself, so that only the phone number differs and the note is an
    // unedited field. The note still has to be rewritten: the card leaves as version 3.0, where
    // the quoted-printable text must stand decoded and without its ENCODING and CHARSET
    // parameters.
    Contact c21 = *ContactOfCard(v21, Categories());
    c21.Phone = "999";
    const std::string written = CardForUpload(v21, c21, "u", Categories());
    const VCard two = Parsed(written);
    EXPECT_EQ(two.Version, "3.0");
    ASSERT_TRUE(two.First("NOTE")) << written;
    EXPECT_EQ(two.First("NOTE")->Value, "café");
    EXPECT_TRUE(two.First("NOTE")->Parameters.empty()) << written;
}

TEST(CardMerge, NewUidsAreFreshUuids)
{
    const std::string a = NewCardUid(), b = NewCardUid();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 36u);
    // In the 8-4-4-4-12 layout of a UUID, index 14 is the first digit of the third group (8 + 1 +
    // 4 + 1), which holds the version; 4 means random.
    EXPECT_EQ(a[14], '4');
    EXPECT_EQ(UidOfCard(PhoneCard), "phone-1");
}

} // namespace
