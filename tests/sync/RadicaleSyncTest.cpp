// Whole synchronisations of a phone book with a real Radicale, through the
// merge and the CardDAV client as the program runs them; what the server
// holds afterwards is read by another client (vdirsyncer pulls the address
// book into a folder, python3-vobject reads the cards).
#include "SyncOnOneThread.h"
#include "store/ContactList.h"
#include "store/PhonebookFile.h"
#include "store/StatusLine.h"
#include "support/RadicaleServer.h"
#include "support/ScratchFolder.h"
#include "sync/CardDavClient.h"
#include "sync/SideFile.h"
#include "sync/SyncEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace karvel {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SyncCounts. Without it a failed comparison of counts would not name the fields.
void PrintTo(const SyncCounts& c, std::ostream* os)
{
    *os << "{uploaded " << c.uploaded << ", taken " << c.taken << ", deletedHere " << c.deletedHere
        << ", deletedThere " << c.deletedThere << ", conflicts " << c.conflicts << "}";
}
} // namespace karvel

namespace karvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// A card as python3-vobject read it from vdirsyncer's folder.
struct ReadCard
{
    std::string uid, fn;
    std::vector<std::string> n, tel, email, org, note, bday, categories, photos;
};

// A key the reader's JSON lacks gives a value that is no array, and so an empty list rather than
// an error.
std::vector<std::string> Strings(const QJsonValue& value)
{
    std::vector<std::string> out;
    for (const QJsonValue& v : value.toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

// Another client of the same address book: vdirsyncer with a folder of its
// own, and python3-vobject reading what it pulled.
class IndependentReader
{
public:
    // A missing tool is only noted in Problem(), for the fixture to skip on; the folders and the
    // configuration are written either way.
    IndependentReader(const ScratchFolder& folder, const std::string& url, const std::string& user,
                      const std::string& password)
        : folder_(folder)
    {
        std::string output;
        if (FindProgram("vdirsyncer").empty())
            problem_ = "vdirsyncer is not installed (scripts/bootstrap installs it)";
        else if (RunProgram({PythonProgram(), "-c", "import vobject"}, output) != 0)
            problem_ = "python3-vobject is not installed (scripts/bootstrap installs it)";
        std::filesystem::create_directories(folder.File("vdir/cards"));
        // With collections = null the URL is taken as the address book itself, not as a place to
        // look for several. Cards, status and configuration all lie below vdir, so each test's
        // scratch folder has a reader with no memory of other tests.
        WriteFile(folder.File("vdir/config"),
                  "[general]\nstatus_path = \"" + folder.File("vdir/status/") +
                      "\"\n\n[pair book]\na = \"book_local\"\nb = \"book_remote\"\n"
                      "collections = null\n\n[storage book_local]\ntype = \"filesystem\"\n"
                      "path = \"" +
                      folder.File("vdir/cards/") +
                      "\"\nfileext = \".vcf\"\n\n[storage book_remote]\ntype = \"carddav\"\n"
                      "url = \"" +
                      url + "\"\nusername = \"" + user + "\"\npassword = \"" + password + "\"\n");
    }
    const std::string& Problem() const { return problem_; }

    // Pulls the address book and reads every card, by its name surname
    // first (from N) as the phone book shows it.
    std::map<std::string, ReadCard> Pull()
    {
        // HOME keeps vdirsyncer away from the user's own files, and the UTF-8 locale lets names
        // beyond ASCII pass through Python's output.
        const std::vector<std::string> env{"LC_ALL=C.UTF-8", "HOME=" + folder_.File("vdir")};
        std::string output;
        // vdirsyncer wants a pair discovered once before its first sync. The sync itself works
        // both ways, but the tests change nothing in the folder, so in effect it only pulls,
        // deletions included.
        for (const char* step : discovered_ ? std::vector<const char*>{"sync"}
                                            : std::vector<const char*>{"discover", "sync"}) {
            if (RunProgram({"vdirsyncer", "-c", folder_.File("vdir/config"), step}, output,
                           std::chrono::seconds(60), env) != 0) {
                // The function returns a value, so it records the failure and gives an empty map.
                // A test that expects no cards still fails in that case.
                ADD_FAILURE() << "vdirsyncer " << step << ": " << output;
                return {};
            }
        }
        // Set only after both steps succeeded; a first pull that failed starts with discover
        // again.
        discovered_ = true;
        if (RunProgram({PythonProgram(), KARVEL_SYNC_TEST_DIR "/read_cards.py",
                        folder_.File("vdir/cards")},
                       output, std::chrono::seconds(60), env) != 0) {
            ADD_FAILURE() << "python3-vobject could not read the cards: " << output;
            return {};
        }
        std::map<std::string, ReadCard> cards;
        for (const QJsonValue& value :
             QJsonDocument::fromJson(QByteArray::fromStdString(output)).array()) {
            const QJsonObject o = value.toObject();
            // The order must follow the members of ReadCard: eight of them have the same type, so
            // two swapped lines would compile and only mix up the fields.
            ReadCard card{o["uid"].toString().toStdString(),
                          o["fn"].toString().toStdString(),
                          Strings(o["n"]),
                          Strings(o["tel"]),
                          Strings(o["email"]),
                          Strings(o["org"]),
                          Strings(o["note"]),
                          Strings(o["bday"]),
                          Strings(o["categories"]),
                          Strings(o["photos"])};
            // Keyed by the name as the phone book writes it, surname first.
            std::string name = card.n.size() == 2 ? card.n[0] + " " + card.n[1] : card.fn;
            // A card with an empty surname and the given name "Ann" joins to " Ann", which must
            // become "Ann" to match the phone book. For a name of spaces alone find_last_not_of
            // gives npos, and npos + 1 is 0, so the whole string is erased.
            name.erase(name.find_last_not_of(' ') + 1);
            name.erase(0, name.find_first_not_of(' '));
            // The map keeps one card per name, so a duplicate left by a sync would vanish silently
            // without this check.
            EXPECT_FALSE(cards.contains(name)) << "two cards named " << name;
            cards[name] = card;
        }
        return cards;
    }

    static std::string PythonProgram()
    {
        // The system's Python, which has vobject, even where another comes
        // first on PATH.
        return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    }

private:
    // A reference: the folder must outlive the reader. In the fixture folder_ is declared before
    // reader_ and is therefore destroyed after it.
    const ScratchFolder& folder_;
    std::string problem_;
    bool discovered_ = false;
};

// In the map's byte order, so "Both Changed" comes before "Both Changed (conflict)". Local() sorts
// the same two the other way round.
std::vector<std::string> Names(const std::map<std::string, ReadCard>& cards)
{
    std::vector<std::string> names;
    for (const auto& [name, card] : cards)
        names.push_back(name);
    return names;
}

// The address book as the merge sees it, with a hook before each write: for
// another client that writes first, or a server that goes away.
class InterceptedBook : public AddressBook
{
public:
    // Keeps only a reference, so the wrapped book must outlive this one.
    explicit InterceptedBook(AddressBook& inner) : inner_(inner) {}
    std::function<void(const std::string& href)> beforeWrite;
    // Counts attempts, refused ones included, and already includes the write at hand when the hook
    // runs: 1 in the hook means that the first write is about to be sent.
    int writes = 0;

    AddressBookListing List(const std::string& token) override { return inner_.List(token); }
    std::vector<RemoteCard> Fetch(const std::vector<std::string>& hrefs) override
    {
        return inner_.Fetch(hrefs);
    }
    WriteResult Put(const std::string& href, const std::string& vcard, const std::string& ifMatch,
                    std::string& newEtag) override
    {
        Before(href);
        return inner_.Put(href, vcard, ifMatch, newEtag);
    }
    WriteResult Delete(const std::string& href, const std::string& ifMatch) override
    {
        Before(href);
        return inner_.Delete(href, ifMatch);
    }
    std::string HrefForNewCard(const std::string& uid) const override
    {
        return inner_.HrefForNewCard(uid);
    }

private:
    void Before(const std::string& href)
    {
        // Counted before the hook is called, as the tests' hooks compare this number to choose
        // their moment.
        ++writes;
        if (beforeWrite)
            beforeWrite(href);
    }
    AddressBook& inner_;
};

Contact Person(const std::string& name, const std::string& phone, int category = 0)
{
    Contact c;
    c.Name = name;
    c.Phone = phone;
    c.Category = category;
    return c;
}

// The whole name goes into the given name with the surname left empty, so "Both Changed" reads
// back unsplit. Text in extra stands directly before END:VCARD and must bring its own line end.
std::string Card(const std::string& uid, const std::string& name, const std::string& phone,
                 const std::string& extra = "")
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:;" + name +
           ";;;\r\nTEL;TYPE=VOICE:" + phone + "\r\n" + extra + "END:VCARD\r\n";
}

class RadicaleSyncTest : public ::testing::Test
{
protected:
    // One server serves the whole suite, since starting it for each test would be slow; the tests
    // are kept apart by address books of their own.
    static void SetUpTestSuite() { server_ = std::make_unique<RadicaleServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override
    {
        if (!server_->Ok())
            GTEST_SKIP() << server_->Problem();
        // A test that kills the server and then fails before its restart would otherwise take the
        // following tests down with it.
        if (!server_->Running()) {
            ASSERT_TRUE(server_->Start()) << server_->Problem();
        }
        // The test's own name, in lower case, names its address book, so no test sees the cards of
        // another.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        book_ = server_->CreateAddressBook("alice", name);
        reader_ = std::make_unique<IndependentReader>(folder_, book_, "alice", "secret");
        if (!reader_->Problem().empty())
            GTEST_SKIP() << reader_->Problem();
        // The state must belong to this address book before the first sync, as the records it
        // gathers hold paths on that server.
        state_.UseAddressBook(book_);
        categories_[8] = "Business";
        categories_[9] = "Family";
    }

    // The password can be replaced so that a test can be refused by the server.
    CardDavAccount Account(const std::string& password = "secret") const
    {
        return {book_, "alice", password, "", 10000};
    }

    // Works on the fixture's list and state in place, so what one sync learns is there for the
    // next. Tests pass a book of their own to interfere with the writes.
    SyncOutcome Sync(AddressBook& book)
    {
        return SyncOnOneThread(book, list_, state_, categories_);
    }
    SyncOutcome Sync()
    {
        // A new client for each sync: only list_ and state_ carry over from one to the next, as
        // between two runs of the program.
        CardDavClient client(Account());
        return Sync(client);
    }
    void ExpectCompleted(const SyncOutcome& outcome, const SyncCounts& counts)
    {
        EXPECT_TRUE(outcome.completed) << outcome.error;
        // All the counts are compared. A field left out of the braces is expected to be zero, so
        // {.uploaded = 1} also says that nothing was taken, deleted or in conflict, and {} says
        // that the sync had nothing to do.
        EXPECT_EQ(outcome.counts, counts);
    }

    // The first contact of that name, or -1. Tests pass the result straight to At, Delete or
    // SyncKey, so the name must be present at that point.
    int Find(const std::string& name) const
    {
        for (int i = 0; i < list_.Count(); ++i)
            if (list_.At(i).Name == name)
                return i;
        return -1;
    }
    // Where the server keeps the card of a contact here.
    std::string UrlOf(const std::string& name) const
    {
        // Needs a contact that is still in the list and has been synced, because the path comes
        // from the record kept under its sync key. So ask for the URL before deleting the contact
        // here. The record's href has no host; the server's base URL is put in front.
        const int i = Find(name);
        EXPECT_GE(i, 0) << name;
        const auto record = state_.records.find(i < 0 ? 0 : list_.SyncKey(i));
        EXPECT_NE(record, state_.records.end()) << name;
        return record == state_.records.end() ? "" : server_->BaseUrl() + record->second.href;
    }
    // "Name|Phone" of each contact here, sorted.
    std::vector<std::string> Local() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list_.Count(); ++i)
            out.push_back(list_.At(i).Name + "|" + list_.At(i).Phone);
        // The phone number is part of the sorted text, and a space sorts before "|": "Ann
        // (conflict)|300 here" comes before "Ann|200 there". Expected lists must follow that
        // order.
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::unique_ptr<RadicaleServer> server_;
    ScratchFolder folder_;
    std::string book_;
    std::unique_ptr<IndependentReader> reader_;
    ContactList list_;
    // GoogleTest makes a new fixture for each test, so list and records start empty every time and
    // the first sync knows of no earlier one.
    SyncState state_;
    std::array<std::string, 15> categories_;
};

std::unique_ptr<RadicaleServer> RadicaleSyncTest::server_;

TEST_F(RadicaleSyncTest, TheFirstSyncUploadsThePhoneBookWhoseIdentityOutlivesTheFile)
{
    Contact ann = Person("Archer Ann", "+1 555 0100", 8);
    ann.EMail = "ann@example.com";
    ann.Company = "Archer & Sons";
    Contact bob = Person("Baker Bob", "+1 555 0101");
    bob.Fax = "+1 555 0199";
    bob.Notes = "Calls back; after 6";
    list_.Add(ann);
    list_.Add(bob);
    list_.Add(Person("Cleo", ""));
    ExpectCompleted(Sync(), {.uploaded = 3});

    const std::map<std::string, ReadCard> cards = reader_->Pull();
    ASSERT_THAT(Names(cards), ElementsAre("Archer Ann", "Baker Bob", "Cleo"));
    // The phone book writes the surname first; the card must hold the two parts separately in N
    // and the other way round in FN.
    EXPECT_EQ(cards.at("Archer Ann").fn, "Ann Archer");
    EXPECT_THAT(cards.at("Archer Ann").n, ElementsAre("Archer", "Ann"));
    EXPECT_THAT(cards.at("Archer Ann").tel, ElementsAre("+1 555 0100"));
    EXPECT_THAT(cards.at("Archer Ann").email, ElementsAre("ann@example.com"));
    EXPECT_THAT(cards.at("Archer Ann").org, ElementsAre("Archer & Sons"));
    EXPECT_THAT(cards.at("Archer Ann").categories, ElementsAre("Business"));
    // Phone and fax both become TEL properties; their order does not matter here.
    EXPECT_THAT(cards.at("Baker Bob").tel, UnorderedElementsAre("+1 555 0101", "+1 555 0199"));
    EXPECT_THAT(cards.at("Baker Bob").note, ElementsAre("Calls back; after 6"));
    for (const auto& [name, card] : cards)
        EXPECT_FALSE(card.uid.empty()) << name;

    // Saved, loaded again beside its side file: the same contacts meet the
    // same cards, so a second sync has nothing to do.
    const std::string phonebook = folder_.File("KRV36.KRV");
    NoStatusLine status;
    SavePhonebook(list_, phonebook, status);
    // The fingerprint is taken from the file just saved, so the save has to come first.
    // ReadSideFile below is given a fingerprint of the same file.
    WriteSideFile(phonebook, list_, state_, TakeFingerprint(phonebook));
    // Emptied so that the contacts really come from the file and not from memory.
    list_.Clear();
    LoadPhonebook(list_, phonebook, status);
    // Read after the phone book, because it is handed the loaded list to connect its records with.
    const SideFileLoad load = ReadSideFile(phonebook, list_, TakeFingerprint(phonebook));
    ASSERT_FALSE(load.setAside) << load.problem;
    state_ = load.state;
    // Had the contacts lost their tie to the records, the three would not pass as already synced
    // and the counts would not be empty.
    ExpectCompleted(Sync(), {});
    list_.At(Find("Cleo")).Phone = "+1 555 0102";
    ExpectCompleted(Sync(), {.uploaded = 1});
    EXPECT_THAT(reader_->Pull().at("Cleo").tel, ElementsAre("+1 555 0102"));
    // Still three cards: the edit after loading went to Cleo's existing card and did not make a
    // second one.
    EXPECT_EQ(reader_->Pull().size(), 3u);
}

TEST_F(RadicaleSyncTest, EditsAndDeletesOnEitherSideReachTheOther)
{
    for (const char* name : {"Ann", "Bob", "Cleo", "Dan"})
        list_.Add(Person(name, "100"));
    ExpectCompleted(Sync(), {.uploaded = 4});
    // Gives the reader a copy of all four cards, so that its later pulls have to carry changes and
    // deletions, not just fetch a first listing.
    reader_->Pull();

    // An edit on the server (another client's PUT) and a new card there;
    // an edit here.
    server_->PutCard(UrlOf("Ann"), Card(state_.records.at(list_.SyncKey(Find("Ann"))).uid, "Ann",
                                        "200 from the phone"));
    server_->PutCard(book_ + "eve.vcf", Card("eve", "Eve", "300"));
    list_.At(Find("Bob")).Phone = "400 from here";
    // Bob's edit goes up; Ann's changed card and Eve's new one come down, which makes two taken.
    ExpectCompleted(Sync(), {.uploaded = 1, .taken = 2});
    EXPECT_THAT(Local(), ElementsAre("Ann|200 from the phone", "Bob|400 from here", "Cleo|100",
                                     "Dan|100", "Eve|300"));
    std::map<std::string, ReadCard> cards = reader_->Pull();
    EXPECT_THAT(cards.at("Bob").tel, ElementsAre("400 from here"));
    EXPECT_THAT(cards.at("Ann").tel, ElementsAre("200 from the phone"));

    // Deleted here, and deleted there.
    server_->DeleteCard(UrlOf("Dan"));
    // Only now, after its last use by name, is Cleo removed; the record left in the state is what
    // tells the sync that a card has to go, rather than that a new one has come.
    list_.Delete(Find("Cleo"));
    // Each count names the side that loses something: Dan leaves the phone book, Cleo leaves the
    // server.
    ExpectCompleted(Sync(), {.deletedHere = 1, .deletedThere = 1});
    EXPECT_THAT(Local(), ElementsAre("Ann|200 from the phone", "Bob|400 from here", "Eve|300"));
    EXPECT_THAT(Names(reader_->Pull()), ElementsAre("Ann", "Bob", "Eve"));
}

TEST_F(RadicaleSyncTest, ACardWhoseNameHoldsSpacesAndUnicodeIsEditedAndDeletedInPlace)
{
    list_.Add(Person("Ann", "100"));
    // The path is percent-encoded and decodes to "Jörg Müller+1.vcf". Later writes have to reach
    // this same resource, so the escapes must be neither lost nor doubled on the way through the
    // listing, the record and the request.
    server_->PutCard(book_ + "J%C3%B6rg%20M%C3%BCller%2B1.vcf", Card("jm", "Joerg", "100"));
    ExpectCompleted(Sync(), {.uploaded = 1, .taken = 1});
    list_.At(Find("Joerg")).Phone = "200";
    ExpectCompleted(Sync(), {.uploaded = 1});
    std::map<std::string, ReadCard> cards = reader_->Pull();
    // A write to a differently encoded path would show as a third card, or as an old number on the
    // first.
    EXPECT_EQ(cards.size(), 2u);
    EXPECT_THAT(cards.at("Joerg").tel, ElementsAre("200"));
    ExpectCompleted(Sync(), {});

    list_.Delete(Find("Joerg"));
    ExpectCompleted(Sync(), {.deletedThere = 1});
    EXPECT_THAT(Names(reader_->Pull()), ElementsAre("Ann"));
}

TEST_F(RadicaleSyncTest, ChangesOnBothSidesKeepBothVersions)
{
    for (const char* name : {"Both Changed", "Gone Here", "Gone There"})
        list_.Add(Person(name, "100"));
    ExpectCompleted(Sync(), {.uploaded = 3});
    reader_->Pull();
    // Looks the contact up by name, so like UrlOf it has to be called while the contact is still
    // in the list.
    auto uidOf = [&](const char* name) { return state_.records.at(list_.SyncKey(Find(name))).uid; };

    // Changed on both sides; deleted here and changed there; deleted there
    // and changed here.
    server_->PutCard(UrlOf("Both Changed"), Card(uidOf("Both Changed"), "Both Changed", "200"));
    list_.At(Find("Both Changed")).Phone = "300";
    server_->PutCard(UrlOf("Gone Here"), Card(uidOf("Gone Here"), "Gone Here", "200"));
    server_->DeleteCard(UrlOf("Gone There"));
    list_.At(Find("Gone There")).Phone = "300";
    // Last of the changes, because the lines above still need this contact to find its card.
    list_.Delete(Find("Gone Here"));

    const SyncOutcome outcome = Sync();
    EXPECT_TRUE(outcome.completed) << outcome.error;
    // Only the card edited on both sides is a conflict. Where one side deleted and the other
    // edited, the edit wins: "Gone Here" comes back with the server's 200, and "Gone There" is
    // uploaded again with the 300 from here.
    EXPECT_EQ(outcome.counts.conflicts, 1);
    EXPECT_THAT(outcome.conflictNames, ElementsAre("Both Changed (conflict)"));
    const std::vector<std::string> expected{"Both Changed (conflict)|300", "Both Changed|200",
                                            "Gone Here|200", "Gone There|300"};
    EXPECT_EQ(Local(), expected);
    const std::map<std::string, ReadCard> cards = reader_->Pull();
    ASSERT_THAT(Names(cards),
                ElementsAre("Both Changed", "Both Changed (conflict)", "Gone Here", "Gone There"));
    EXPECT_THAT(cards.at("Both Changed").tel, ElementsAre("200"));
    EXPECT_THAT(cards.at("Both Changed (conflict)").tel, ElementsAre("300"));
    // The server's version keeps its card, and the version from here moves to a new one. With a
    // shared UID the two would count as the same card for other clients.
    EXPECT_NE(cards.at("Both Changed (conflict)").uid, cards.at("Both Changed").uid);
    EXPECT_THAT(cards.at("Gone Here").tel, ElementsAre("200"));
    EXPECT_THAT(cards.at("Gone There").tel, ElementsAre("300"));
    // Settled: the next sync finds nothing to do.
    ExpectCompleted(Sync(), {});
}

TEST_F(RadicaleSyncTest, WhatAPhoneKeepsSurvivesAnEditOfThePhoneNumberHere)
{
    // A phone's card: a name beyond Windows-1252, a photo, a birthday, a
    // second number.
    const std::string photo =
        "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////"
        "////////////////////////////////////////////////////wAALCAABAAEBAREA/"
        "8QAFAABAAAAAAAAAAAAAAAAAAAAA//EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8"
        "AN//Z";
    server_->PutCard(book_ + "phone-1.vcf",
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nFN:Zoë Łukasiewicz 王\r\n"
                     "N:Łukasiewicz 王;Zoë;;;\r\nTEL;TYPE=VOICE:+48 22 111 2222\r\n"
                     "TEL;TYPE=CELL:+48 600 333 444\r\nBDAY:1990-04-01\r\n"
                     "PHOTO;ENCODING=b;TYPE=JPEG:" +
                         photo + "\r\nEND:VCARD\r\n");
    // Pulled before the program has touched the card, as the measure for the photo afterwards.
    const std::map<std::string, ReadCard> before = reader_->Pull();
    ASSERT_EQ(before.size(), 1u);
    ExpectCompleted(Sync(), {.taken = 1});
    ASSERT_EQ(list_.Count(), 1);
    // Of the two numbers the phone book takes the VOICE one; the CELL number has no place in the
    // contact and lives on only in the card.
    EXPECT_EQ(list_.At(0).Phone, "+48 22 111 2222");

    list_.At(0).Phone = "+48 22 555 6666";
    ExpectCompleted(Sync(), {.uploaded = 1});
    const std::map<std::string, ReadCard> after = reader_->Pull();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.begin()->second.fn, "Zoë Łukasiewicz 王");
    const ReadCard& card = after.begin()->second;
    EXPECT_THAT(card.n, ElementsAre("Łukasiewicz 王", "Zoë"));
    // Compared in order: the new number has replaced the first TEL where it stood, and the second
    // is as the phone left it.
    EXPECT_THAT(card.tel, ElementsAre("+48 22 555 6666", "+48 600 333 444"));
    EXPECT_THAT(card.bday, ElementsAre("1990-04-01"));
    EXPECT_EQ(card.photos, before.begin()->second.photos);
    EXPECT_EQ(card.photos.size(), 1u);
    EXPECT_EQ(card.uid, "phone-1");
}

TEST_F(RadicaleSyncTest, AServerStoppedHalfWayChangesNothingHereAndTheNextSyncCompletes)
{
    for (const char* name : {"Ann", "Bob", "Cleo", "Dan"})
        list_.Add(Person(name, "100"));
    ExpectCompleted(Sync(), {.uploaded = 4});
    reader_->Pull();
    server_->PutCard(UrlOf("Ann"),
                     Card(state_.records.at(list_.SyncKey(Find("Ann"))).uid, "Ann", "200"));
    for (const char* name : {"Bob", "Cleo", "Dan"})
        list_.At(Find(name)).Phone = "300";
    // With the three edits this makes four writes for the sync to do, enough for the server to
    // vanish in the middle of them.
    list_.Add(Person("Eve", "500"));
    // Taken after the edits here, so it holds Ann with her old 100 although the server already has
    // 200.
    const std::vector<std::string> before = Local();

    // The server goes away after the second write.
    CardDavClient client(Account());
    InterceptedBook book(client);
    book.beforeWrite = [&](const std::string&) {
        // The counter includes the write about to be sent, so at 3 two writes have landed and the
        // third finds no server.
        if (book.writes == 3)
            server_->Kill();
    };
    const SyncOutcome failed = Sync(book);
    EXPECT_FALSE(failed.completed);
    EXPECT_THAT(failed.error, HasSubstr("could not be reached"));
    EXPECT_EQ(Local(), before) << "nothing taken, nothing lost here";

    ASSERT_TRUE(server_->Start());
    const SyncOutcome next = Sync();
    EXPECT_TRUE(next.completed) << next.error;
    // The two writes that landed changed their cards' ETags. If the failed sync had not kept that
    // in the state, the cards would now look changed by someone else and clash with the same edits
    // here.
    EXPECT_EQ(next.counts.conflicts, 0) << "the writes that were done are known";
    // Ann's 200 arrives only now, and the final state is the same whichever two writes came
    // through first.
    EXPECT_THAT(Local(), ElementsAre("Ann|200", "Bob|300", "Cleo|300", "Dan|300", "Eve|500"));
    const std::map<std::string, ReadCard> cards = reader_->Pull();
    ASSERT_THAT(Names(cards), ElementsAre("Ann", "Bob", "Cleo", "Dan", "Eve"));
    for (const char* name : {"Bob", "Cleo", "Dan"})
        EXPECT_THAT(cards.at(name).tel, ElementsAre("300")) << name;
}

TEST_F(RadicaleSyncTest, AWrongPasswordChangesNothing)
{
    list_.Add(Person("Ann", "100"));
    CardDavClient client(Account("wrong"));
    const SyncOutcome outcome = Sync(client);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.errorStatus, 401);
    EXPECT_THAT(outcome.error, HasSubstr("Wrong user name or password"));
    EXPECT_THAT(Local(), ElementsAre("Ann|100"));
    // The reader signs in with the right password, so an empty result means that Ann was never
    // uploaded.
    EXPECT_TRUE(reader_->Pull().empty());
}

TEST_F(RadicaleSyncTest, AWriteThatMeetsAnotherClientsChangeIsDecidedAgain)
{
    list_.Add(Person("Ann", "100"));
    list_.Add(Person("Bob", "100"));
    ExpectCompleted(Sync(), {.uploaded = 2});
    reader_->Pull();
    list_.At(Find("Ann")).Phone = "300 here";
    list_.At(Find("Bob")).Phone = "300 here";

    // Another client changes Ann's card after our listing, before our PUT:
    // the PUT meets 412, the card is fetched again, and both versions stay.
    const std::string annUrl = UrlOf("Ann");
    // Fetched beforehand, together with the URL, because the hook runs in the middle of a sync,
    // when list and records may be changing.
    const std::string annUid = state_.records.at(list_.SyncKey(Find("Ann"))).uid;
    CardDavClient client(Account());
    InterceptedBook book(client);
    // Both conditions matter. The path picks out Ann's card, and the count limits the rival write
    // to the first attempt, so that it is not repeated when the sync decides again. The test
    // relies on Ann being written first; otherwise there would be no race and the count of
    // conflicts would be 0.
    book.beforeWrite = [&](const std::string& href) {
        if (server_->BaseUrl() + href == annUrl && book.writes == 1)
            server_->PutCard(annUrl, Card(annUid, "Ann", "200 there"));
    };
    const SyncOutcome outcome = Sync(book);
    EXPECT_TRUE(outcome.completed) << outcome.error;
    // Bob's write goes through as usual; the refused one ends as a conflict, not as an error that
    // stops the sync.
    EXPECT_EQ(outcome.counts.conflicts, 1);
    EXPECT_THAT(Local(), ElementsAre("Ann (conflict)|300 here", "Ann|200 there", "Bob|300 here"));
    const std::map<std::string, ReadCard> cards = reader_->Pull();
    ASSERT_THAT(Names(cards), ElementsAre("Ann", "Ann (conflict)", "Bob"));
    EXPECT_THAT(cards.at("Ann").tel, ElementsAre("200 there"));
    EXPECT_THAT(cards.at("Ann (conflict)").tel, ElementsAre("300 here"));
}

} // namespace
} // namespace karvel::test
