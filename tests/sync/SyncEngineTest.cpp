// The merge of the phone book with an address book, against a server in
// memory: every case of a change here, there or on both sides; new contacts
// on both sides and the first synchronisation; writes that meet another
// client's (412); a server that goes away half way; the user editing while
// the network work runs.
#include "sync/SyncEngine.h"
#include "FakeAddressBook.h"
#include "SyncOnOneThread.h"
#include "store/VCardReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace karvel;
using karvel::test::FakeAddressBook;
using karvel::test::SyncOnOneThread;

namespace karvel {
// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of SyncCounts; in the unnamed namespace below it would not be used. The order of the output is
// also the order of the braced counts in the tests: {0, 0, 1, 0, 0} is one contact deleted here.
void PrintTo(const SyncCounts& c, std::ostream* os)
{
    *os << "{uploaded " << c.uploaded << ", taken " << c.taken << ", deletedHere " << c.deletedHere
        << ", deletedThere " << c.deletedThere << ", conflicts " << c.conflicts << "}";
}
} // namespace karvel

namespace {

// Slots not named here stay empty. Server() reads cards with these same names, and a Category of
// 10 in a contact means "Friends".
std::array<std::string, 15> Categories()
{
    std::array<std::string, 15> names;
    names[8] = "Business";
    names[9] = "Family";
    names[10] = "Friends";
    return names;
}

Contact Person(const std::string& name, const std::string& phone)
{
    Contact c;
    c.Name = name;
    c.Phone = phone;
    return c;
}

// The end line is appended directly, so each property in body must bring its own "\r\n", the last
// one too.
std::string Card(const std::string& uid, const std::string& body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\n" + body + "END:VCARD\r\n";
}

// The phone book of one window: its list and state, synchronised in the
// three steps the program takes.
struct Phonebook
{
    ContactList list;
    SyncState state;
    std::array<std::string, 15> names = Categories();

    // A synchronisation needs an address book set in the state first. The address is never
    // connected to here, as the tests hand Sync() a server in memory.
    Phonebook() { state.UseAddressBook("http://127.0.0.1/book/"); }

    // The result is returned unchecked, so a test that expects success has to look at completed or
    // at the counts itself. Tests that act between the steps call TakeSyncSnapshot, RunSync and
    // ApplySyncOutcome themselves instead.
    SyncOutcome Sync(AddressBook& book) { return SyncOnOneThread(book, list, state, names); }

    // Gives the first contact of exactly this name, or -1. The index holds only until the list is
    // changed, as deleting and reordering move contacts, and callers pass it straight to At(), so
    // the name must be there.
    int Find(const std::string& name) const
    {
        for (int i = 0; i < list.Count(); ++i)
            if (list.At(i).Name == name)
                return i;
        return -1;
    }
};

// "Name|Phone" of each contact, sorted.
std::vector<std::string> Local(const Phonebook& book)
{
    // Sorting makes the comparison independent of the list's order, and expected values must be
    // written in sorted order too. "Doe John (conflict)|222" comes before "Doe John|333" because
    // the space after "John" sorts before the bar.
    std::vector<std::string> out;
    for (int i = 0; i < book.list.Count(); ++i)
        out.push_back(book.list.At(i).Name + "|" + book.list.At(i).Phone);
    std::sort(out.begin(), out.end());
    return out;
}

// Gives the cards in the same "Name|Phone" form as Local(), so that the two sides can be compared
// directly. A card that cannot be read as a contact stays in the result under its href, so it
// fails the comparison instead of dropping out of it.
std::vector<std::string> Server(const FakeAddressBook& server)
{
    std::vector<std::string> out;
    for (const auto& [href, card] : server.Cards()) {
        const std::optional<Contact> c = ContactOfCard(card.vcard, Categories());
        out.push_back(c ? c->Name + "|" + c->Phone : "unreadable " + href);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Needs exactly one card on the server. The reference is to the key in the server's own
// collection, so a caller that deletes the card, or uses the href later in a callback, takes a
// copy.
const std::string& OnlyHref(const FakeAddressBook& server)
{
    EXPECT_EQ(server.Cards().size(), 1u);
    return server.Cards().begin()->first;
}

// The card of the only contact on the server, with another phone number.
std::string WithPhone(const FakeAddressBook& server, const std::string& phone)
{
    // Replaces only the value up to the line's end, so the UID and all other properties stay as
    // the server has them. The card must contain a "TEL;TYPE=VOICE:" line, as the ones uploaded
    // from a contact's Phone do; a card put there with TYPE=CELL does not suit.
    const std::string& card = server.Cards().begin()->second.vcard;
    const std::size_t at = card.find("TEL;TYPE=VOICE:");
    const std::size_t end = card.find("\r\n", at);
    return card.substr(0, at) + "TEL;TYPE=VOICE:" + phone + card.substr(end);
}

// "Doe John" synchronised with 111, then changed to 222 here and to 333 on
// the server.
void StageConflict(FakeAddressBook& server, Phonebook& book)
{
    // Leaves the conflict unresolved: the caller's next Sync() is the one that meets it. The edit
    // is made without calling Changed(), and the merge is still expected to notice that the
    // contact differs from what was last synchronised.
    book.list.Add(Person("Doe John", "111"));
    book.Sync(server);
    book.list.At(0).Phone = "222";
    server.ServerPut(OnlyHref(server), WithPhone(server, "333"));
}

// What happens to the contact on one side between the first synchronisation and the one under
// test.
enum class Act { None, Edit, Delete };

struct MergeCase
{
    const char* name;
    Act here;
    Act there;
    // Both lists leave out the bystander "Roe Jane", which the test adds to each before comparing.
    std::vector<std::string> local;  // after the synchronisation
    std::vector<std::string> server; // after it
    // Counts of the second synchronisation alone; the two uploads of the first are checked
    // separately. Empty braces mean all zero.
    SyncCounts counts;
};

// Without this, GoogleTest would describe the parameter of a failed case by its raw contents
// instead of its name.
void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The bool says whether the server supports sync tokens. The merge must come out the same either
// way, so each case runs once with them and once without.
class MergeCases : public ::testing::TestWithParam<std::tuple<MergeCase, bool>>
{
};

TEST_P(MergeCases, EachSideEndsWithTheMergeAndASecondRunFindsNothingToDo)
{
    const auto& [c, tokens] = GetParam();
    FakeAddressBook server;
    server.supportsTokens = tokens;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    // The bystander also keeps the server from being empty when "Doe John" is deleted there. A
    // synchronisation that finds an emptied server refuses to delete contacts here until told to,
    // and that would hide the plain delete this test is about.
    book.list.Add(Person("Roe Jane", "999")); // a bystander that stays as it is
    ASSERT_EQ(book.Sync(server).counts.uploaded, 2);

    const int doe = book.Find("Doe John");
    // The href was chosen during the upload, so it has to be looked up by the card's text. This is
    // done before the edits, while the card is certain to be there.
    std::string doeHref;
    for (const auto& [href, card] : server.Cards())
        if (card.vcard.find("Doe") != std::string::npos)
            doeHref = href;
    if (c.here == Act::Edit) {
        book.list.At(doe).Phone = "222";
        book.list.Changed(doe);
    } else if (c.here == Act::Delete) {
        book.list.Delete(doe);
    }
    if (c.there == Act::Edit) {
        std::string card = server.Cards().at(doeHref).vcard;
        const std::size_t at = card.find("TEL;TYPE=VOICE:111");
        // 18 is the length of "TEL;TYPE=VOICE:111": 15 characters up to the colon and 3 digits.
        // The new text is as long, and the rest of the card stays untouched.
        card.replace(at, 18, "TEL;TYPE=VOICE:333");
        server.ServerPut(doeHref, card);
    } else if (c.there == Act::Delete) {
        server.ServerDelete(doeHref);
    }

    const SyncOutcome outcome = book.Sync(server);
    ASSERT_TRUE(outcome.completed) << outcome.error;
    // The parameter is const and shared, so the bystander is added to copies. They are sorted
    // again afterwards because Local() and Server() return sorted lists.
    std::vector<std::string> local = c.local, remote = c.server;
    local.push_back("Roe Jane|999");
    remote.push_back("Roe Jane|999");
    std::sort(local.begin(), local.end());
    std::sort(remote.begin(), remote.end());
    EXPECT_EQ(Local(book), local);
    EXPECT_EQ(Server(server), remote);
    EXPECT_EQ(outcome.counts, c.counts);

    // A merge can look right and still leave a wrong record behind, such as an old ETag or digest.
    // A second run with no change in between would show that as another upload, download or
    // conflict.
    const SyncOutcome again = book.Sync(server);
    EXPECT_EQ(again.counts, SyncCounts{});
    EXPECT_EQ(Local(book), local);
    EXPECT_EQ(Server(server), remote);
}

// The nine rows are all pairs of None, Edit and Delete here and there. Where an edit meets a
// delete the edit wins: the contact is taken again (0, 1, 0, 0, 0) or uploaded again (1, 0, 0, 0,
// 0), and no delete is counted. Where two edits meet, the server's version keeps the name and the
// local one becomes the copy; this counts as one conflict and not also as an upload or a download.
const MergeCase Cases[] = {
    {"Untouched", Act::None, Act::None, {"Doe John|111"}, {"Doe John|111"}, {}},
    {"ChangedHereOnly", Act::Edit, Act::None, {"Doe John|222"}, {"Doe John|222"}, {1, 0, 0, 0, 0}},
    {"ChangedThereOnly", Act::None, Act::Edit, {"Doe John|333"}, {"Doe John|333"}, {0, 1, 0, 0, 0}},
    {"ChangedOnBoth",
     Act::Edit,
     Act::Edit,
     {"Doe John (conflict)|222", "Doe John|333"},
     {"Doe John (conflict)|222", "Doe John|333"},
     {0, 0, 0, 0, 1}},
    {"DeletedHereUnchangedThere", Act::Delete, Act::None, {}, {}, {0, 0, 0, 1, 0}},
    {"DeletedHereChangedThere",
     Act::Delete,
     Act::Edit,
     {"Doe John|333"},
     {"Doe John|333"},
     {0, 1, 0, 0, 0}},
    {"DeletedThereUnchangedHere", Act::None, Act::Delete, {}, {}, {0, 0, 1, 0, 0}},
    {"DeletedThereChangedHere",
     Act::Edit,
     Act::Delete,
     {"Doe John|222"},
     {"Doe John|222"},
     {1, 0, 0, 0, 0}},
    {"DeletedOnBoth", Act::Delete, Act::Delete, {}, {}, {}},
};

// Combine pairs each of the 9 cases with false and true, which makes 18 tests.
INSTANTIATE_TEST_SUITE_P(Sync, MergeCases,
                         ::testing::Combine(::testing::ValuesIn(Cases), ::testing::Bool()),
                         [](const auto& info) {
                             // GoogleTest wants names that are unique and made of letters, digits
                             // and underscores, so the suffix is needed to tell the two runs of a
                             // case apart, as in "ChangedOnBoth_WithTokens".
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_WithTokens" : "_WholeListings");
                         });

TEST(Sync, NewContactsOnBothSidesMeetAndTheSameContactIsPairedNotDoubled)
{
    FakeAddressBook server;
    // On the phone: a contact the phone book also has (with a photo the
    // phone book never sees), and one it does not.
    server.ServerPut("/book/a.vcf",
                     Card("a", "N:Doe;John;;;\r\nFN:John Doe\r\nTEL;TYPE=CELL:111\r\n"
                               "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==\r\n"));
    server.ServerPut("/book/b.vcf", Card("b", "N:Poe;Edgar;;;\r\nFN:Edgar Poe\r\nTEL:555\r\n"));
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.list.Add(Person("Roe Jane", "999"));

    const SyncOutcome outcome = book.Sync(server);
    ASSERT_TRUE(outcome.completed) << outcome.error;
    // One upload is "Roe Jane" and one taken is "Poe Edgar". The pairing of "Doe John" with the
    // card already there moves nothing and is not counted.
    EXPECT_EQ(outcome.counts, (SyncCounts{1, 1, 0, 0, 0}));
    EXPECT_EQ(Local(book),
              (std::vector<std::string>{"Doe John|111", "Poe Edgar|555", "Roe Jane|999"}));
    EXPECT_EQ(Server(server), Local(book));
    EXPECT_NE(server.Cards().at("/book/a.vcf").vcard.find("PHOTO"), std::string::npos);

    // The pair is one contact from now on: an edit here reaches that card.
    book.list.At(book.Find("Doe John")).Phone = "112";
    // Had the pair not been recorded, this edit would create a fourth card. Instead the new number
    // goes into the card's own TEL line, which keeps its CELL type, and the photo stays.
    EXPECT_EQ(book.Sync(server).counts, (SyncCounts{1, 0, 0, 0, 0}));
    const std::string& card = server.Cards().at("/book/a.vcf").vcard;
    EXPECT_NE(card.find("TEL;TYPE=CELL:112"), std::string::npos) << card;
    EXPECT_NE(card.find("PHOTO"), std::string::npos);
    EXPECT_EQ(server.Cards().size(), 3u);
}

TEST(Sync, APhonesCardKeepsWhatThePhoneBookDoesNotShowThroughAnEditHere)
{
    FakeAddressBook server;
    const std::string longNote(200, 'n');
    // The card holds more than a contact can: a second number, a birthday, a photo, a note longer
    // than the Notes field, and the letter "Ł", which Windows-1252 lacks. Writing the card anew
    // from the contact would lose each of these.
    server.ServerPut("/book/p.vcf",
                     Card("p", "N:Ødegård-Łukasz;Jürgen;;;\r\nFN:Jürgen Ødegård-Łukasz\r\n"
                               "TEL;TYPE=CELL:+47 111\r\nTEL;TYPE=HOME:+47 222\r\n"
                               "BDAY:1980-04-01\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==\r\n"
                               "NOTE:" +
                                   longNote + "\r\n"));
    Phonebook book;
    ASSERT_EQ(book.Sync(server).counts, (SyncCounts{0, 1, 0, 0, 0}));
    // The note is cut to the field's capacity on the way in. The cut text must not be taken for an
    // edit later, or the upload below would shorten the 200 characters on the server.
    EXPECT_EQ(book.list.At(0).Notes.size(), static_cast<std::size_t>(NotesCapacity));
    book.list.At(0).Phone = "+47 333";
    ASSERT_EQ(book.Sync(server).counts, (SyncCounts{1, 0, 0, 0, 0}));

    // Comparing parsed properties rather than raw text leaves line folding out of the test but
    // still checks the order of the properties. Only the first TEL may differ from the card as it
    // was put there.
    const VCard card = ParseVCards(server.Cards().at("/book/p.vcf").vcard).front();
    std::vector<std::string> lines;
    for (const VCardProperty& p : card.Properties)
        lines.push_back(p.Name + ":" + p.Value);
    EXPECT_EQ(lines, (std::vector<std::string>{"UID:p", "N:Ødegård-Łukasz;Jürgen;;;",
                                               "FN:Jürgen Ødegård-Łukasz", "TEL:+47 333",
                                               "TEL:+47 222", "BDAY:1980-04-01",
                                               "PHOTO:/9j/4AAQSkZJRg==", "NOTE:" + longNote}));
}

TEST(Sync, AContactPairsWithTheCardItWouldWriteThoughTheCardReadsBackOtherwise)
{
    // An earlier export of the phone book, put on the server.
    FakeAddressBook server;
    server.ServerPut("/book/e.vcf",
                     Card("e", "N:Doe;John;;;\r\nFN:John Doe\r\nNOTE:one\\ntwo\r\n"));
    Phonebook book;
    Contact c = Person("Doe John", "");
    // The card's "\n" reads back as "; ", so comparing this note with the contact read from the
    // card would find a difference and double the contact. The pair is found by what the contact
    // would write, and the line break here survives.
    c.Notes = "one\r\ntwo";
    book.list.Add(c);
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
    EXPECT_EQ(server.Cards().size(), 1u);
    EXPECT_EQ(book.list.At(0).Notes, "one\r\ntwo");
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
}

TEST(Sync, TwoEqualContactsPairWithTwoEqualCardsOneEach)
{
    FakeAddressBook server;
    const std::string body = "N:Doe;John;;;\r\nFN:John Doe\r\n";
    server.ServerPut("/book/1.vcf", Card("1", body));
    server.ServerPut("/book/2.vcf", Card("2", body));
    Phonebook book;
    book.list.Add(Person("Doe John", ""));
    book.list.Add(Person("Doe John", ""));
    // Each card can be paired only once. Two of the three equal contacts use up the two cards, so
    // the third finds none left and is uploaded, which gives 3 cards.
    book.list.Add(Person("Doe John", ""));
    const SyncOutcome outcome = book.Sync(server);
    EXPECT_EQ(outcome.counts, (SyncCounts{1, 0, 0, 0, 0}));
    EXPECT_EQ(server.Cards().size(), 3u);
    EXPECT_EQ(book.list.Count(), 3);
}

TEST(Sync, AConflictCopyKeepsTheWholeSuffixWithinTheNameField)
{
    EXPECT_EQ(ConflictName("Doe John"), "Doe John (conflict)");
    const std::string longName(NameCapacity, 'x');
    // The suffix is 11 characters long, so a name that fills the field is cut to NameCapacity - 11
    // before the suffix is added. Cutting after adding it would lose the very part that marks the
    // copy.
    const std::string copy = ConflictName(longName);
    EXPECT_EQ(copy.size(), static_cast<std::size_t>(NameCapacity));
    EXPECT_EQ(copy.substr(copy.size() - 11), " (conflict)");
}

TEST(Sync, AConflictIsReportedByTheCopysName)
{
    FakeAddressBook server;
    Phonebook book;
    StageConflict(server, book);
    const SyncOutcome outcome = book.Sync(server);
    EXPECT_EQ(outcome.conflictNames, std::vector<std::string>{"Doe John (conflict)"});
    EXPECT_TRUE(book.list.Modified);
}

// A write that meets another client's write (412) looks at the card again
// and decides once more.
TEST(Sync, AnUploadThatMeetsAnotherWriteOfTheSameFieldBecomesAConflict)
{
    FakeAddressBook server;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.Sync(server);
    book.list.At(0).Phone = "222";
    const std::string href = OnlyHref(server);
    // The callback runs when the sync has already read the server's changes and is about to write,
    // so the upload carries an ETag that no longer matches and is answered with 412. The href is a
    // copy because the callback uses it after this statement.
    server.beforeNextWrite = [&] { server.ServerPut(href, WithPhone(server, "333")); };
    const SyncOutcome outcome = book.Sync(server);
    ASSERT_TRUE(outcome.completed) << outcome.error;
    EXPECT_EQ(outcome.counts.conflicts, 1);
    EXPECT_EQ(Local(book), (std::vector<std::string>{"Doe John (conflict)|222", "Doe John|333"}));
    EXPECT_EQ(Server(server), Local(book));
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
}

TEST(Sync, AnUploadThatMeetsAPhonesBirthdayIsWrittenAgainOverIt)
{
    FakeAddressBook server;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.Sync(server);
    book.list.At(0).Phone = "222";
    const std::string href = OnlyHref(server);
    // The other client changes only a property that the phone book has no field for. Looking again
    // therefore finds no competing change of the contact, and the edit is put into the fresh card
    // instead of becoming a conflict.
    server.beforeNextWrite = [&] {
        std::string card = server.Cards().at(href).vcard;
        card.insert(card.find("END:VCARD"), "BDAY:1970-01-02\r\n");
        server.ServerPut(href, card);
    };
    const SyncOutcome outcome = book.Sync(server);
    ASSERT_TRUE(outcome.completed) << outcome.error;
    // The refused attempt is not counted: the contact was written twice but uploaded once.
    EXPECT_EQ(outcome.counts, (SyncCounts{1, 0, 0, 0, 0}));
    const std::string& card = server.Cards().at(href).vcard;
    EXPECT_NE(card.find("BDAY:1970-01-02"), std::string::npos) << card;
    EXPECT_NE(card.find("TEL;TYPE=VOICE:222"), std::string::npos) << card;
}

// A card does not give back its contact in every detail: a note's line
// breaks come back as "; ". A phone's change beside the phone book's fields
// is then neither taken as a change of the contact nor a conflict.
TEST(Sync, APhonesChangeBesideTheFieldsIsNoChangeOfTheContact)
{
    FakeAddressBook server;
    Phonebook book;
    Contact c = Person("Doe John", "111");
    c.Notes = "first line\r\nsecond line";
    book.list.Add(c);
    book.Sync(server);
    const std::string href = OnlyHref(server);
    // Acts as another client that adds a property and leaves the rest alone. The card changes on
    // the server while the contact's fields in it do not.
    const auto addToCard = [&](const std::string& property) {
        std::string card = server.Cards().at(href).vcard;
        card.insert(card.find("END:VCARD"), property + "\r\n");
        server.ServerPut(href, card);
    };

    addToCard("BDAY:1970-01-02");
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
    // Had the changed card been taken whole, the note would now read "first line; second line".
    EXPECT_EQ(book.list.At(0).Notes, "first line\r\nsecond line");

    addToCard("X-MOOD:fine");
    book.list.At(0).Phone = "222";
    // Both sides have changed since the last run, but only the phone book's side changed a field
    // of the contact, so this is an upload and not a conflict. The birthday from the earlier step
    // must survive it as well.
    EXPECT_EQ(book.Sync(server).counts, (SyncCounts{1, 0, 0, 0, 0}));
    const std::string& card = server.Cards().at(href).vcard;
    EXPECT_NE(card.find("BDAY:1970-01-02"), std::string::npos) << card;
    EXPECT_NE(card.find("X-MOOD:fine"), std::string::npos) << card;
    EXPECT_EQ(Server(server), std::vector<std::string>{"Doe John|222"});
}

TEST(Sync, TakingAServersEditKeepsTheFieldsItDidNotChange)
{
    FakeAddressBook server;
    Phonebook book;
    Contact c = Person("Doe John", "111");
    c.Category = 10; // "Friends"
    c.Notes = "first line\r\nsecond line";
    book.list.Add(c);
    book.Sync(server);
    // The category is renamed here; the server's card still says "Friends".
    book.names[10] = "Pals";
    // Renaming a category is no edit of its contacts, so nothing is uploaded although the card's
    // category name is now out of date.
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});

    server.ServerPut(OnlyHref(server), WithPhone(server, "222"));
    EXPECT_EQ(book.Sync(server).counts, (SyncCounts{0, 1, 0, 0, 0}));
    EXPECT_EQ(book.list.At(0).Phone, "222");
    // "Friends" on the card no longer matches any name here. Only the phone number differs from
    // the last synchronised card, so only that is taken; reading every field from the card would
    // lose the category and the note's line break.
    EXPECT_EQ(book.list.At(0).Category, 10);
    EXPECT_EQ(book.list.At(0).Notes, "first line\r\nsecond line");
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
}

TEST(Sync, ADeleteThatMeetsAnEditThereBringsTheCardBack)
{
    FakeAddressBook server;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.Sync(server);
    book.list.Delete(0);
    const std::string href = OnlyHref(server);
    // The delete is sent for the card as last seen, and the server refuses it because the card
    // changed just before. The second look finds an edit there against a delete here, and the edit
    // wins as in the merge cases: one contact taken, none deleted.
    server.beforeNextWrite = [&] { server.ServerPut(href, WithPhone(server, "333")); };
    const SyncOutcome outcome = book.Sync(server);
    ASSERT_TRUE(outcome.completed) << outcome.error;
    EXPECT_EQ(outcome.counts, (SyncCounts{0, 1, 0, 0, 0}));
    EXPECT_EQ(Local(book), std::vector<std::string>{"Doe John|333"});
    EXPECT_EQ(Server(server), Local(book));
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
}

TEST(Sync, AChangedCardThatDoesNotComeWhenFetchedIsLeftForTheNextSync)
{
    FakeAddressBook server;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.Sync(server);
    server.ServerPut(OnlyHref(server), WithPhone(server, "333"));
    // The server reports the card as changed but does not deliver it. The sync must neither take
    // that for a delete nor record the change as seen, or the 333 would not be fetched once the
    // card is available again.
    server.missingFromFetch = {OnlyHref(server)};
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
    EXPECT_EQ(Local(book), std::vector<std::string>{"Doe John|111"});
    server.missingFromFetch.clear();
    EXPECT_EQ(book.Sync(server).counts, (SyncCounts{0, 1, 0, 0, 0}));
    EXPECT_EQ(Local(book), std::vector<std::string>{"Doe John|333"});
}

TEST(Sync, AServerThatAnswersWithoutETagsStillSettles)
{
    FakeAddressBook server;
    // Without ETags a card just written could look like one changed by someone else. The runs that
    // follow each write must count nothing, or every synchronisation would cause the next.
    server.withholdEtags = true;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.Sync(server);
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
    book.list.At(0).Phone = "222";
    EXPECT_EQ(book.Sync(server).counts, (SyncCounts{1, 0, 0, 0, 0}));
    EXPECT_EQ(Server(server), std::vector<std::string>{"Doe John|222"});
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
}

TEST(Sync, AServerGoneHalfWayChangesNothingHereAndKeepsTheWritesItTook)
{
    FakeAddressBook server;
    server.supportsTokens = true;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.Sync(server);
    // Meanwhile the server changed the one contact, and three are new here.
    server.ServerPut(OnlyHref(server), WithPhone(server, "333"));
    book.list.Add(Person("A", "1"));
    book.list.Add(Person("B", "2"));
    book.list.Add(Person("C", "3"));
    // Cleared so that the check after the failed run can only see a change made by that run.
    book.list.Modified = false;
    // Two of the three new contacts get through before the connection is lost, so the server ends
    // with 1 + 2 = 3 cards. The 333 waiting there must not show up here, because a failed run
    // changes no contact.
    server.failAfterWrites = 2;

    const SyncOutcome failed = book.Sync(server);
    EXPECT_FALSE(failed.completed);
    EXPECT_EQ(failed.error, "The server closed the connection.");
    EXPECT_EQ(Local(book), (std::vector<std::string>{"A|1", "B|2", "C|3", "Doe John|111"}));
    EXPECT_FALSE(book.list.Modified);
    EXPECT_EQ(server.Cards().size(), 3u);

    server.failAfterWrites = -1;
    server.log.clear();
    const SyncOutcome next = book.Sync(server);
    ASSERT_TRUE(next.completed) << next.error;
    // The one upload is the contact that did not get through, and the one taken is the 333. If the
    // two finished writes were not recognised, this would be three uploads or doubled cards.
    EXPECT_EQ(next.counts, (SyncCounts{1, 1, 0, 0, 0})); // only the third is uploaded
    EXPECT_EQ(Local(book), (std::vector<std::string>{"A|1", "B|2", "C|3", "Doe John|333"}));
    EXPECT_EQ(Server(server), Local(book));
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
}

TEST(Sync, AConflictCopyUploadedBeforeAFailureIsNotDoubledByTheNextSync)
{
    FakeAddressBook server;
    Phonebook book;
    StageConflict(server, book);
    book.list.Add(Person("Roe Jane", "999"));
    server.failAfterWrites = 1; // the conflict copy goes up, the new contact does not

    EXPECT_FALSE(book.Sync(server).completed);
    // The list still holds the contact as edited, with no conflict copy in it, although the copy's
    // card is already on the server beside "Doe John|333".
    EXPECT_EQ(Local(book), (std::vector<std::string>{"Doe John|222", "Roe Jane|999"}));
    EXPECT_EQ(server.Cards().size(), 2u);

    server.failAfterWrites = -1;
    const SyncOutcome next = book.Sync(server);
    ASSERT_TRUE(next.completed) << next.error;
    const std::vector<std::string> both{"Doe John (conflict)|222", "Doe John|333", "Roe Jane|999"};
    EXPECT_EQ(Local(book), both);
    EXPECT_EQ(Server(server), both);
    EXPECT_EQ(book.Sync(server).counts, SyncCounts{});
}

TEST(Sync, ACardTheServerRefusesNamesItsContactInTheError)
{
    FakeAddressBook server;
    server.refuseCardsWith = "Gr\xC3\xBC\xC3\x9F"; // "Grüß" in UTF-8
    Phonebook book;
    // The contact stores "ü" and "ß" as one byte each, while the error text is expected in UTF-8
    // with two bytes each. The name has to be converted before it goes into the message.
    book.list.Add(Person("Gr\xFC\xDF Anna", "111")); // Windows-1252
    const SyncOutcome outcome = book.Sync(server);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.errorStatus, 415);
    EXPECT_EQ(
        outcome.error,
        "The server refused the card of \"Gr\xC3\xBC\xC3\x9F Anna\": 415 Unsupported Media Type");
}

TEST(Sync, AnOutcomeIsAppliedOnceAndOnlyToItsOwnState)
{
    FakeAddressBook server;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    const SyncSnapshot snapshot = TakeSyncSnapshot(book.list, book.state, book.names);
    const SyncOutcome outcome = RunSync(server, snapshot, nullptr);
    // The address is the same on purpose: an equal address book is not enough for an outcome to
    // fit a state. Applying it to a state it was not made from would attach records to the wrong
    // contacts.
    SyncState reread; // another phone book opened meanwhile
    reread.UseAddressBook(book.state.addressBookUrl);
    EXPECT_THROW(ApplySyncOutcome(book.list, reread, outcome), std::invalid_argument);
    ApplySyncOutcome(book.list, book.state, outcome);
    // The refused attempt above left the outcome usable for its own state, and using it there once
    // is the limit; a second application would repeat changes already made.
    EXPECT_THROW(ApplySyncOutcome(book.list, book.state, outcome), std::invalid_argument);
    EXPECT_EQ(book.list.Count(), 1);
}

// The user goes on working while the network work runs.
TEST(Sync, AnEditMadeWhileTheSyncRanIsKeptAndMeetsTheServerNextTime)
{
    FakeAddressBook server;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.list.Add(Person("Roe Jane", "999"));
    book.Sync(server);
    std::string doeHref, roeHref;
    // The conditional picks which of the two strings receives the href, so one pass finds both
    // cards.
    for (const auto& [href, card] : server.Cards())
        (card.vcard.find("Doe") != std::string::npos ? doeHref : roeHref) = href;
    server.ServerPut(doeHref, [&] {
        std::string card = server.Cards().at(doeHref).vcard;
        card.replace(card.find("111"), 3, "333");
        return card;
    }());
    server.ServerDelete(roeHref);

    const SyncSnapshot snapshot = TakeSyncSnapshot(book.list, book.state, book.names);
    SyncOutcome outcome = RunSync(server, snapshot, nullptr);
    // These counts describe what the run decided from the snapshot. The edits made below keep both
    // changes from being applied to the list, but the counts are already fixed.
    EXPECT_EQ(outcome.counts, (SyncCounts{0, 1, 1, 0, 0}));
    // Before the outcome is applied the user edits both, and sorts.
    book.list.At(0).Phone = "444";
    book.list.At(1).Phone = "888";
    // After the swap, positions in the list no longer agree with those in the snapshot. Applying
    // by position would compare each outcome with the wrong contact.
    book.list.Reorder({1, 0});
    ApplySyncOutcome(book.list, book.state, std::move(outcome));
    EXPECT_EQ(Local(book), (std::vector<std::string>{"Doe John|444", "Roe Jane|888"}));

    // Next time: the edit of the one the server changed is a conflict, the
    // one the server deleted goes up again.
    const SyncOutcome next = book.Sync(server);
    // "Doe John" differs on both sides and gives the conflict; "Roe Jane" was edited here and
    // deleted there, so she is uploaded as a new card. This works only if applying the outcome
    // left both edits visible as unsynchronised.
    EXPECT_EQ(next.counts, (SyncCounts{1, 0, 0, 0, 1}));
    EXPECT_EQ(Local(book), (std::vector<std::string>{"Doe John (conflict)|444", "Doe John|333",
                                                     "Roe Jane|888"}));
    EXPECT_EQ(Server(server), Local(book));
}

TEST(Sync, ContactsTakenOrDeletedKeepTheOthersSelectionAndFocus)
{
    FakeAddressBook server;
    Phonebook book;
    for (int i = 0; i < 100; ++i)
        book.list.Add(Person("P" + std::to_string(i), std::to_string(i)));
    book.Sync(server);
    // The server deletes every contact with an even number.
    std::vector<std::string> gone;
    // The hrefs are collected first and deleted in a second loop, because deleting a card while
    // walking the collection would invalidate the iteration.
    for (const auto& [href, card] : server.Cards()) {
        const Contact c = *ContactOfCard(card.vcard, Categories());
        if (std::stoi(c.Phone) % 2 == 0)
            gone.push_back(href);
    }
    for (const std::string& href : gone)
        server.ServerDelete(href);
    book.list.SetSelected(3, true);
    book.list.SetSelected(4, true);
    book.list.SetFocused(5, true);
    EXPECT_EQ(book.Sync(server).counts.deletedHere, 50);
    ASSERT_EQ(book.list.Count(), 50);
    // Contact 4 was selected but is among the deleted, so only 3 stays selected. Selection and
    // focus must follow the contact and not the index: once the even ones are gone, index 3 would
    // be "P7".
    EXPECT_EQ(book.list.SelectedCount(), 1);
    EXPECT_EQ(book.list.At(book.list.FirstSelected()).Name, "P3");
    EXPECT_EQ(book.list.At(book.list.Focused()).Name, "P5");
}

} // namespace

TEST(Sync, AnEmptiedServerDeletesNothingHereUntilTheUserSaysSo)
{
    FakeAddressBook server;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.list.Add(Person("Roe Jane", "999"));
    book.Sync(server);
    // Both hrefs are copied into the vector before the loop starts, since the first delete already
    // changes the collection they come from.
    for (const std::string& href : std::vector<std::string>{
             server.Cards().begin()->first, std::next(server.Cards().begin())->first})
        server.ServerDelete(href);

    const SyncOutcome refused = book.Sync(server);
    EXPECT_FALSE(refused.completed);
    // The number of contacts that would be deleted here, which lets the caller ask the user before
    // going on. Until then nothing is removed, and the missing cards are not uploaded again
    // either.
    EXPECT_EQ(refused.emptiedServerContacts, 2);
    EXPECT_NE(refused.error.find("empty"), std::string::npos) << refused.error;
    EXPECT_EQ(Local(book), (std::vector<std::string>{"Doe John|111", "Roe Jane|999"}));
    EXPECT_TRUE(server.Cards().empty());

    SyncSnapshot snapshot = TakeSyncSnapshot(book.list, book.state, book.names);
    // The consent is set on the snapshot, so it goes with this run and not with the phone book's
    // state.
    snapshot.deleteForEmptiedServer = true;
    SyncOutcome confirmed = RunSync(server, snapshot, nullptr);
    ASSERT_TRUE(confirmed.completed) << confirmed.error;
    EXPECT_EQ(confirmed.counts.deletedHere, 2);
    ApplySyncOutcome(book.list, book.state, std::move(confirmed));
    EXPECT_TRUE(Local(book).empty());
}

TEST(Sync, AnEmptyServerIsNoQuestionWhenNothingHereWouldGo)
{
    FakeAddressBook server;
    Phonebook book;
    book.list.Add(Person("Doe John", "111"));
    book.Sync(server);
    // Deleted on both sides, and an edit here that goes up again as new.
    const std::string href = OnlyHref(server); // a copy: the delete drops the server's own
    server.ServerDelete(href);
    book.list.At(0).Phone = "222";
    book.list.Changed(0);
    const SyncOutcome outcome = book.Sync(server);
    ASSERT_TRUE(outcome.completed) << outcome.error;
    // The server is empty here too, but the only contact was edited since the last synchronisation
    // and so is uploaded, not deleted. With no contact to lose, the run completes without asking.
    EXPECT_EQ(outcome.emptiedServerContacts, 0);
    EXPECT_EQ(Server(server), std::vector<std::string>{"Doe John|222"});
}
