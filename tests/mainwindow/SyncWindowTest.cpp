// Tools > Synchronize in the window, against an address book kept in memory:
// the summary, the phone book and its side file on disk, the window usable
// while the server is slow, all or nothing when the server fails half way,
// the questions and refusals, and the syncs at start-up and at close.
#include "WindowFixture.h"

#include "mainwindow/SyncRunner.h"
#include "support/FakeKeyring.h"
#include "sync/CardDavAccount.h"
#include "sync/SideFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <condition_variable>
#include <map>
#include <mutex>

namespace karvel {
namespace {

using test::FakeKeyring;
using test::Person;
using test::ReadFile;

// SetUp writes this string both as the Url setting and as the keyring key next to user "ann", so a
// password is found only while the two agree. The hrefs on the fake server are plain paths such as
// /ann/contacts/sam.vcf, without the host.
const char* const BookUrl = "https://dav.example/ann/contacts/";

// An address book's cards in memory, shared by every client the window
// opens; a test can hold the next listing back, or fail writes.
struct FakeServer
{
    // The etag names one version of the card. Add and Put give a fresh one at each write, which is
    // how a client holding an older version is found out.
    struct Card
    {
        std::string etag, vcard;
    };
    // The clients take this lock around each access, because a sync works while the window's own
    // thread goes on. Several tests set hold, cards or putsBeforeFailure without it, at moments
    // when no sync is running.
    std::mutex guard;
    std::condition_variable changed;
    std::map<std::string, Card> cards; // by href
    // Only ever goes up, even when a test clears the cards, so an etag is never used twice: the
    // first write gives "e1", the next "e2".
    int nextEtag = 1;
    bool hold = false;          // List waits until released
    bool listing = false;       // a List is waiting
    int putsBeforeFailure = -1; // the Put after this many fails; -1 never
    int opened = 0;
    std::vector<std::string> trustedSeen;

    // Clears hold under the lock, so a List that has just tested it cannot miss the wake-up before
    // it falls asleep. The waiting List goes on once this lock is given back.
    void Release()
    {
        std::lock_guard lock(guard);
        hold = false;
        changed.notify_all();
    }
    // Acts like some other client of the server: no precondition, and a card already at this href
    // is overwritten under a new etag, so the next listing shows it as changed.
    void Add(const std::string& href, const std::string& vcard)
    {
        std::lock_guard lock(guard);
        cards[href] = {"e" + std::to_string(nextEtag++), vcard};
    }
    int Count()
    {
        std::lock_guard lock(guard);
        return static_cast<int>(cards.size());
    }
};

// Keeps no state of its own. The window gets a new client at each opening, and what one client
// writes the next one finds in the shared FakeServer, which has to outlive them all.
class FakeAddressBook final : public AddressBook
{
public:
    explicit FakeAddressBook(FakeServer& server) : server_(server) {}

    AddressBookListing List(const std::string&) override
    {
        std::unique_lock lock(server_.guard);
        server_.listing = true;
        // The wait gives the lock back while it blocks, so the test can still call Release or
        // Count. The predicate is tested first: without hold there is no wait at all, and a
        // spurious wake-up goes back to sleep.
        server_.changed.wait(lock, [&] { return !server_.hold; });
        server_.listing = false;
        AddressBookListing listing;
        // Only href and etag go out, in href order because the map is sorted; the vCard texts have
        // to be asked for with Fetch.
        for (const auto& [href, card] : server_.cards)
            listing.cards.push_back({href, card.etag});
        return listing;
    }
    // An href that is not on the server is left out without an error, so the result can be shorter
    // than the request; the cards found keep the order in which they were asked for.
    std::vector<RemoteCard> Fetch(const std::vector<std::string>& hrefs) override
    {
        std::lock_guard lock(server_.guard);
        std::vector<RemoteCard> found;
        for (const std::string& href : hrefs)
            if (auto it = server_.cards.find(href); it != server_.cards.end())
                found.push_back({href, it->second.etag, it->second.vcard});
        return found;
    }
    WriteResult Put(const std::string& href, const std::string& vcard, const std::string& ifMatch,
                    std::string& newEtag) override
    {
        std::lock_guard lock(server_.guard);
        // The counter is tested before it is lowered. With 1, the first Put lowers it to 0 and
        // goes through, and the second throws; it then stays at 0, so later ones throw too. With
        // -1 neither branch applies.
        if (server_.putsBeforeFailure == 0)
            throw AddressBookError(503, "the server answered 503 Service Unavailable");
        if (server_.putsBeforeFailure > 0)
            --server_.putsBeforeFailure;
        // An empty ifMatch means "create" and is refused if the href is taken; any other value
        // means "replace" and needs the card to exist with exactly that etag. For a card at "e3",
        // a Put with "e2" is refused and one with "e3" is stored.
        auto it = server_.cards.find(href);
        if (ifMatch.empty() ? it != server_.cards.end()
                            : it == server_.cards.end() || it->second.etag != ifMatch)
            return WriteResult::PreconditionFailed;
        newEtag = "e" + std::to_string(server_.nextEtag++);
        server_.cards[href] = {newEtag, vcard};
        return WriteResult::Done;
    }
    // A card that is already gone counts as deleted, so repeating a delete does no harm. One that
    // is present goes only if the caller knows its current etag; otherwise a newer version from
    // elsewhere would be lost.
    WriteResult Delete(const std::string& href, const std::string& ifMatch) override
    {
        std::lock_guard lock(server_.guard);
        auto it = server_.cards.find(href);
        if (it == server_.cards.end())
            return WriteResult::Done;
        if (it->second.etag != ifMatch)
            return WriteResult::PreconditionFailed;
        server_.cards.erase(it);
        return WriteResult::Done;
    }
    // Touches no server state and so needs no lock. The uid "sam" gives "/ann/contacts/sam.vcf",
    // the same form the tests use when they add cards by hand.
    std::string HrefForNewCard(const std::string& uid) const override
    {
        return "/ann/contacts/" + uid + ".vcf";
    }

private:
    FakeServer& server_;
};

// Lines end in CRLF as vCard demands, and N puts the family name first while FN puts the given
// name first. Card("sam", "Server", "Sam", ...) has FN "Sam Server", yet the tests expect a
// contact called "Server Sam", the order of N.
std::string Card(const std::string& uid, const std::string& family, const std::string& given,
                 const std::string& phone)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + given + " " + family +
           "\r\nN:" + family + ";" + given + ";;;\r\nTEL:" + phone + "\r\nEND:VCARD\r\n";
}

// The fake server and keyring live as long as the test, while form can be reset and opened again.
// That is how a test plays several runs of the program against the same address book.
class SyncWindowTest : public test::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        WriteSettings(std::string("[Sync]\nUrl=") + BookUrl + "\nUser=ann\n");
        keyring.Passwords[{BookUrl, "ann"}] = "secret";
    }

    // The fakes are put in place after Start has built the window and loaded the files. A test
    // that wants the sync at start-up therefore calls SyncAtStartup itself afterwards.
    TForm1& Open()
    {
        TForm1& f = Start();
        f.Passwords = &keyring;
        f.OpenAddressBook = [this](const CardDavAccount& account) {
            {
                std::lock_guard lock(server.guard);
                // Counted before the checks below, so an opening that is refused for its password
                // or certificate counts as well.
                ++server.opened;
                server.trustedSeen.push_back(account.trustedCertificateSha256);
            }
            if (account.password != "secret")
                throw AddressBookError(401, "wrong user name or password (401 Unauthorized)");
            // An empty certificate stands for a server the system trusts, and the check is
            // skipped. Otherwise the account has to bring the same fingerprint, and the exception
            // carries the server's one so that the window can show it.
            if (!certificate.empty() && account.trustedCertificateSha256 != certificate)
                throw UntrustedCertificateError("the server's certificate is not trusted",
                                                certificate);
            return std::unique_ptr<AddressBook>(std::make_unique<FakeAddressBook>(server));
        };
        return f;
    }
    // Waits until no sync runs (the outcome applied and shown).
    bool Settled(int limitMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        // No event loop runs in a test, so this loop handles the window's events itself, up to 20
        // ms a round; the outcome of a sync could not be applied without it. The limit turns a
        // sync that hangs into a failed test.
        while (form->Synchronizing() && clock.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !form->Synchronizing();
    }
    // Inside a helper ASSERT_TRUE leaves only the helper: a timeout is recorded as a failure, but
    // the calling test goes on with its next line.
    void Synchronize()
    {
        form->Synchronize1->trigger();
        ASSERT_TRUE(Settled());
    }
    // Searches from the newest box back and gives an empty string if none of that kind was shown,
    // so a missing box fails the comparison instead of crashing the test.
    std::string LastBox(const std::string& kind) const
    {
        for (auto it = boxes.boxes.rbegin(); it != boxes.boxes.rend(); ++it)
            if (it->kind == kind)
                return it->text.toStdString();
        return {};
    }
    // Sorted, so that the expected lists do not depend on where a sync inserts the contacts it
    // takes.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < form->Contacts.Count(); ++i)
            names.push_back(form->Contacts.At(i).Name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Swaps the four characters of the ending: a phone book KRV36.KRV has its side file KRV36.SYN
    // beside it.
    std::string SideFile() const
    {
        return PhonebookPath().substr(0, PhonebookPath().size() - 4) + ".SYN";
    }

    FakeServer server;
    FakeKeyring keyring;
    std::string certificate; // the server's, when the system does not trust it
};

TEST_F(SyncWindowTest, SynchronizeUploadsTakesSavesAndSumsUp)
{
    WritePhonebook({Person("Ann Able", "Acme"), Person("Bob Baker")});
    server.Add("/ann/contacts/sam.vcf", Card("sam", "Server", "Sam", "555-0100"));
    Open();
    EXPECT_EQ(form->Synchronize1->text(), "&Synchronize");
    EXPECT_EQ(form->Synchronize1->statusTip(),
              "Synchronizes the phonebook with the address book on the server");
    // Whatever reports progress after the network work (the save of the
    // results) does so with the commands refused: the list is not editable.
    bool editableWhileApplying = false;
    // The last trace entry is the text just shown. Texts in panel 1 that are neither empty nor
    // begin with "Synchroniz" come from the save, and at each of them commands have to be refused.
    onStatus = [&] {
        const std::string& text = trace.back().second;
        if (trace.back().first == 1 && !text.empty() && text.rfind("Synchroniz", 0) != 0 &&
            !form->CommandRefused())
            editableWhileApplying = true;
    };
    Synchronize();
    // The callback refers to a local variable and is meant for the first sync only, so it goes
    // before the second run starts.
    onStatus = nullptr;
    EXPECT_FALSE(editableWhileApplying);
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        std::pair<int, std::string>(1, "Synchronizing phone book... 2 uploaded, 1 "
                                                       "taken, 0 deleted, 0 conflict(s)")),
              trace.end());

    EXPECT_EQ(LastBox("Information"),
              "The phone book is synchronized with the address book.\n\nUploaded: 2\n"
              "Taken from the server: 1\nDeleted here: 0\nDeleted on the server: 0\nConflicts: 0");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann Able", "Bob Baker", "Server Sam"}));
    EXPECT_EQ(server.Count(), 3);
    EXPECT_TRUE(Panel(1).isEmpty());
    // Saved at once, with the side file only its owner may read.
    EXPECT_FALSE(form->Contacts.Modified);
    // The phone book file is nothing but records of equal size, so its length tells the number of
    // contacts: two from here and one from the server.
    EXPECT_EQ(ReadFile(PhonebookPath()).size(), 3 * RecordSize);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(SideFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A new run of the program knows every contact again: nothing to do.
    form.reset();
    Open();
    Synchronize();
    EXPECT_EQ(LastBox("Information"),
              "The phone book is synchronized with the address book.\n\nUploaded: 0\n"
              "Taken from the server: 0\nDeleted here: 0\nDeleted on the server: 0\nConflicts: 0");
    EXPECT_EQ(server.Count(), 3);
    EXPECT_EQ(form->Contacts.Count(), 3);
}

TEST_F(SyncWindowTest, TheWindowStaysUsableWhileTheServerIsSlowAndKeepsTheEditsMadeMeanwhile)
{
    WritePhonebook({Person("Ann Able"), Person("Bob Baker")});
    Open();
    Synchronize(); // both uploaded
    ASSERT_EQ(server.Count(), 2);

    // Set before the trigger, so the listing is certain to block; a sync that is let run could be
    // finished before the checks below look at it.
    server.hold = true;
    form->Synchronize1->trigger();
    ASSERT_TRUE(form->Synchronizing());
    EXPECT_TRUE(Panel(1).startsWith("Synchronizing phone book...")) << Panel(1).toStdString();
    // A second sync and an import are refused while it runs.
    const std::size_t before = boxes.boxes.size();
    form->Synchronize1->trigger();
    form->Import1Click();
    ASSERT_EQ(boxes.boxes.size(), before + 2);
    for (std::size_t i = before; i < boxes.boxes.size(); ++i)
        EXPECT_EQ(boxes.boxes[i].text.toStdString(),
                  "The phone book is being synchronized. Try again when the "
                  "synchronization has finished.");
    // The list can be edited meanwhile.
    EXPECT_FALSE(form->CommandRefused());
    const int bob = form->Contacts.At(0).Name == "Bob Baker" ? 0 : 1;
    // Written straight into the contact, past the window's commands, so the test has to set
    // Modified itself.
    form->Contacts.At(bob).Phone = "555-0199";
    form->Contacts.Modified = true;
    server.Release();
    ASSERT_TRUE(Settled());
    // The sync began before this edit. Applying its outcome must not put the older number back.
    EXPECT_EQ(form->Contacts.At(bob).Phone, "555-0199");

    // The edit is the next sync's to upload.
    Synchronize();
    // The line end belongs to the search text: without it "Uploaded: 10" would match as well.
    EXPECT_NE(LastBox("Information").find("Uploaded: 1\n"), std::string::npos)
        << LastBox("Information");
}

TEST_F(SyncWindowTest, AServerFailingHalfWayChangesNothingHereAndTheNextSyncCompletes)
{
    WritePhonebook({Person("Ann Able"), Person("Bob Baker"), Person("Cid Cole")});
    server.Add("/ann/contacts/sam.vcf", Card("sam", "Server", "Sam", "555-0100"));
    const std::string fileBefore = ReadFile(PhonebookPath());
    Open();
    // The first upload goes through and the second gets the 503, so the server is left with one of
    // the three contacts besides Sam's card.
    server.putsBeforeFailure = 1;
    Synchronize();
    EXPECT_EQ(LastBox("Error"), "The phone book could not be synchronized: the server answered "
                                "503 Service Unavailable.\n\nNothing in the phone book was "
                                "changed.");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann Able", "Bob Baker", "Cid Cole"}));
    EXPECT_EQ(ReadFile(PhonebookPath()), fileBefore);
    EXPECT_TRUE(Panel(1).isEmpty());

    // The one card that did reach the server is not uploaded twice.
    server.putsBeforeFailure = -1;
    Synchronize();
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"Ann Able", "Bob Baker", "Cid Cole", "Server Sam"}));
    // Three contacts and Sam's card. Had the card from the failed sync been uploaded a second
    // time, there would be five.
    EXPECT_EQ(server.Count(), 4);
}

TEST_F(SyncWindowTest, NothingIsOpenedWithoutAnAddressBookAPasswordOrAWritableCopy)
{
    // The arrange step runs after Open, because it changes the window or the keyring that Open has
    // connected. Each case changes one thing in a set-up that would otherwise sync.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::string kind;
        std::string text;
    };
    const Case cases[] = {
        {"not set up", [this] { form->Config.SyncUrl.clear(); }, "Information",
         "No address book is set up. Enter it on the Synchronize page of Tools > Options."},
        {"no password", [this] { keyring.Passwords.clear(); }, "Error",
         "No password is stored for ann at https://dav.example/ann/contacts/. Enter it on the "
         "Synchronize page of Tools > Options."},
        {"no keyring", [this] { keyring.Unreachable = true; }, "Error",
         "The password could not be kept in the keyring: no keyring is running on this desktop."},
        {"read-only", [this] { form->ReadOnly = true; }, "Information",
         "The phone book is open read-only in this window: another Karvel synchronizes it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyring = FakeKeyring{};
        keyring.Passwords[{BookUrl, "ann"}] = "secret";
        boxes.boxes.clear();
        form.reset();
        Open();
        c.arrange();
        form->Synchronize1->trigger();
        EXPECT_FALSE(form->Synchronizing());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, c.kind);
        EXPECT_EQ(boxes.boxes[0].text.toStdString(), c.text);
        // The refusal has to come before any connection is tried. The counter is not reset between
        // the cases, so it speaks for all rounds so far.
        EXPECT_EQ(server.opened, 0);
        // The start-up sync of a read-only copy stays away quietly.
        form->Config.SyncAutomatically = true;
        if (form->ReadOnly) {
            form->SyncAtStartup();
            EXPECT_FALSE(form->Synchronizing());
            EXPECT_EQ(boxes.boxes.size(), 1u);
        }
    }
}

TEST_F(SyncWindowTest, AWrongPasswordIsReportedWithTheServersText)
{
    WritePhonebook({Person("Ann Able")});
    keyring.Passwords[{BookUrl, "ann"}] = "wrong";
    Open();
    Synchronize();
    // The text of the exception thrown at the opening stands unchanged between the fixed beginning
    // and the full stop the window adds.
    EXPECT_EQ(LastBox("Error"), "The phone book could not be synchronized: wrong user name or "
                                "password (401 Unauthorized).\n\nNothing in the phone book was "
                                "changed.");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann Able"}));
}

TEST_F(SyncWindowTest, AnUntrustedCertificateIsTrustedOnlyWhenTheUserConfirmsItsFingerprint)
{
    certificate = "AB:CD:EF:01";
    // The refusal comes first, so the second round also shows that a No left no fingerprint
    // behind: the user is asked again.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        boxes.boxes.clear();
        boxes.confirmAnswer = yes;
        form.reset();
        server.opened = 0;
        Open();
        Synchronize();
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_EQ(boxes.boxes[0].kind, "Confirm");
        EXPECT_TRUE(boxes.boxes[0].text.contains("SHA-256 fingerprint is:\n\nAB:CD:EF:01\n\n"));
        EXPECT_EQ(form->Config.SyncTrustedCertificate, yes ? certificate : "");
        // After a Yes the window opens the address book twice: the first try is refused with the
        // fingerprint, the second brings it along and gets through. After a No the first try is
        // the only one.
        EXPECT_EQ(server.opened, yes ? 2 : 1);
        if (yes) {
            EXPECT_EQ(LastBox("Information").rfind("The phone book is synchronized", 0), 0u);
        }
    }
    // Stored with the settings, so the next run asks no more.
    ASSERT_TRUE(CloseWindow());
    form.reset();
    boxes.boxes.clear();
    Open();
    EXPECT_EQ(form->Config.SyncTrustedCertificate, certificate);
}

TEST_F(SyncWindowTest, TheSettingsSyncAtStartUpQuietlyAndTheCloseWaitsForItsOwnSync)
{
    WriteSettings(std::string("[Sync]\nUrl=") + BookUrl + "\nUser=ann\nAuto=1\n");
    WritePhonebook({Person("Ann Able")});
    Open();
    form->SyncAtStartup();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(boxes.boxes.empty()); // no conflicts, no errors: the status line says it
    EXPECT_EQ(Panel(1).toStdString(), "Synchronized: 1 uploaded, 0 taken, 0 deleted");
    EXPECT_EQ(server.Count(), 1);

    // A card added meanwhile reaches the phone book file at the close.
    server.Add("/ann/contacts/sam.vcf", Card("sam", "Server", "Sam", "555-0100"));
    ASSERT_TRUE(CloseWindow());
    // Ann was uploaded at start-up, and Sam's card can only have come with the sync the close
    // runs: two records.
    EXPECT_EQ(ReadFile(PhonebookPath()).size(), 2 * RecordSize);

    // A failing close sync is shown, and the phone book is saved all the same.
    form.reset();
    Open();
    form->Contacts.At(0).Notes = "edited";
    form->Contacts.Modified = true;
    // With 0 the very first upload throws, and the edited notes make sure that there is something
    // to upload.
    server.putsBeforeFailure = 0;
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(LastBox("Error").rfind("The phone book could not be synchronized", 0), 0u);
    EXPECT_NE(ReadFile(PhonebookPath()).find("edited"), std::string::npos);
}

// The phone book is saved first; a side file that cannot be written is
// reported by name, and the list stays marked for the next save.
TEST_F(SyncWindowTest, ASideFileThatCannotBeWrittenIsReportedAfterThePhonebookIsSaved)
{
    WritePhonebook({Person("Ann Able")});
    Open();
    Synchronize();
    ASSERT_EQ(::unlink(SideFile().c_str()), 0);
    // A folder at this path stops the new file even for root, whom missing write permission would
    // not hold back.
    ASSERT_EQ(::mkdir(SideFile().c_str(), 0700), 0); // in the way of the new file
    form->Contacts.At(0).Notes = "edited";
    form->Contacts.Modified = true;
    form->Save1->trigger(); // as the menu runs it
    EXPECT_NE(ReadFile(PhonebookPath()).find("edited"), std::string::npos);
    EXPECT_EQ(LastBox("ErrorReport")
                  .rfind("The synchronization file " + SideFile() + " was not written: ", 0),
              0u)
        << LastBox("ErrorReport");
    EXPECT_TRUE(form->Contacts.Modified);
    ::rmdir(SideFile().c_str());
}

TEST_F(SyncWindowTest, AConflictKeepsBothVersionsAndTheSummaryNamesTheCopy)
{
    WritePhonebook({Person("Ann Able"), Person("Bob Baker")});
    Open();
    Synchronize();
    {
        // Plays an edit made on another device: a NOTE line goes in before END:VCARD and the card
        // gets a new etag. With the old etag the listing would look unchanged and there would be
        // no conflict.
        std::lock_guard lock(server.guard);
        for (auto& [href, card] : server.cards)
            if (card.vcard.find("Able") != std::string::npos) {
                const auto end = card.vcard.find("END:VCARD");
                card.vcard.insert(end, "NOTE:from the phone\r\n");
                card.etag = "e" + std::to_string(server.nextEtag++);
            }
    }
    // The same contact is changed here too, in a different field. That both sides changed since
    // the last sync makes the conflict, not that the changes overlap.
    for (int i = 0; i < form->Contacts.Count(); ++i)
        if (form->Contacts.At(i).Name == "Ann Able")
            form->Contacts.At(i).Phone = "555-0123";
    form->Contacts.Modified = true;
    Synchronize();
    EXPECT_EQ(LastBox("Information"),
              // A conflict is counted as that alone, not also as taken and uploaded.
              "The phone book is synchronized with the address book.\n\nUploaded: 0\n"
              "Taken from the server: 0\nDeleted here: 0\nDeleted on the server: 0\nConflicts: 1"
              "\n\nThese contacts were changed both here and on the server. The server's version "
              "was taken; this phone book's version is kept as:\nAnn Able (conflict)");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann Able", "Ann Able (conflict)", "Bob Baker"}));
    // Ann in the server's version, the copy of the local version, which was uploaded, and Bob.
    EXPECT_EQ(server.Count(), 3);
    // Both reach the phone book file at once.
    EXPECT_EQ(ReadFile(PhonebookPath()).size(), 3 * RecordSize);
}

// A damaged side file never keeps the phone book from loading: it is kept
// aside with a note, and the next sync pairs the contacts with their cards
// again instead of doubling them.
TEST_F(SyncWindowTest, ADamagedSideFileIsSetAsideAndTheNextSyncStartsAfresh)
{
    WritePhonebook({Person("Ann Able"), Person("Bob Baker")});
    Open();
    Synchronize();
    ASSERT_EQ(server.Count(), 2);
    form.reset();
    test::WriteFile(SideFile(), "KRVSYN\r\n not a side file");
    boxes.boxes.clear();
    Open();
    EXPECT_EQ(form->Contacts.Count(), 2);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, "Information");
    EXPECT_EQ(boxes.boxes[0].text.toStdString().rfind(SideFile() + " could not be used (", 0), 0u)
        << boxes.boxes[0].text.toStdString();
    EXPECT_NE(
        boxes.boxes[0].text.toStdString().find("It has been kept as " + SideFile() +
                                               ".damaged. The next synchronization starts afresh."),
        std::string::npos)
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(ReadFile(SideFile() + ".damaged"), "KRVSYN\r\n not a side file");
    Synchronize();
    // Contacts that were not recognized as the owners of their cards would be uploaded as new
    // ones, and the two cards would become four.
    EXPECT_EQ(server.Count(), 2);
    EXPECT_EQ(form->Contacts.Count(), 2);
}

TEST_F(SyncWindowTest, AnEmptiedServerAsksAndKeepsTheContactsUnlessTheUserSaysNo)
{
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        // The window goes first, then server, side file and phone book are set back, so the No
        // round starts from the same state as the Yes round. In the first round there is no side
        // file yet, and the failing remove is ignored.
        form.reset();
        server.cards.clear();
        std::remove(SideFile().c_str());
        WritePhonebook({Person("Ann Able"), Person("Bob Baker")});
        boxes.boxes.clear();
        Open();
        Synchronize();
        ASSERT_EQ(server.Count(), 2);
        server.cards.clear(); // the server lost its storage

        boxes.confirmAnswer = keep;
        Synchronize();
        ASSERT_TRUE(Settled()); // the answer starts a second run
        // Box 0 is the summary of the first sync, the one that uploaded both contacts, so the
        // question is box 1.
        EXPECT_EQ(boxes.boxes[1].kind, "Confirm");
        EXPECT_EQ(boxes.boxes[1].text.toStdString(),
                  "The address book on the server is empty, although 2 contact(s) here came "
                  "from it. Keep them and upload them to the server again?\n\nChoose No to "
                  "delete them here as well.");
        if (keep) {
            EXPECT_EQ(Names(), (std::vector<std::string>{"Ann Able", "Bob Baker"}));
            EXPECT_EQ(server.Count(), 2);
        } else {
            EXPECT_TRUE(Names().empty());
            EXPECT_EQ(server.Count(), 0);
        }
    }
}

} // namespace
} // namespace karvel
