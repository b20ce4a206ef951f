// The CardDAV client against a real Radicale: every call of the address
// book, the sync token and its fallbacks, the conditional writes, and each
// way an exchange can fail, as the user will read it.
#include "sync/CardDavClient.h"
#include "CardDavScriptedServer.h"
#include "support/RadicaleServer.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace karvel::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

std::string Card(const std::string& uid, const std::string& name, const std::string& extra = "")
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:;" + name +
           ";;;\r\n" + extra + "END:VCARD\r\n";
}

std::vector<std::string> HrefsOf(const std::vector<CardEtag>& cards)
{
    std::vector<std::string> hrefs;
    for (const CardEtag& card : cards)
        hrefs.push_back(card.href);
    return hrefs;
}

// The message of the AddressBookError a call throws ("" when none), and its
// status in `status`.
template <typename Call> std::string ErrorOf(Call call, int* status = nullptr)
{
    try {
        call();
    } catch (const AddressBookError& e) {
        if (status)
            *status = e.Status();
        return e.what();
    }
    return "";
}

// One server for the suite, a fresh address book for each test.
class CardDavClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server_ = std::make_unique<RadicaleServer>(
            RadicaleServer::Options{{{"alice", "secret"}, {"bob", "other"}}});
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override
    {
        if (!server_->Ok())
            GTEST_SKIP() << server_->Problem();
        if (!server_->Running()) {
            ASSERT_TRUE(server_->Start()) << server_->Problem();
        }
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        book_ = server_->CreateAddressBook("alice", name);
        path_ = book_.substr(server_->BaseUrl().size());
    }

    CardDavAccount Account(const std::string& password = "secret") const
    {
        return {book_, "alice", password, "", 10000};
    }

    static std::unique_ptr<RadicaleServer> server_;
    std::string book_; // the address book's URL
    std::string path_; // its path on the server
};

std::unique_ptr<RadicaleServer> CardDavClientTest::server_;

TEST_F(CardDavClientTest, PutsListsAndFetchesCardsAsTheServerKeepsThem)
{
    CardDavClient client(Account());
    EXPECT_EQ(client.HrefForNewCard("3f2a-b9"), path_ + "3f2a-b9.vcf");
    const std::string unicodeCard = Card("u-1", "Zoë Ångström", "TEL;TYPE=CELL:+49 30 1234\r\n");
    std::string firstEtag, secondEtag;
    ASSERT_EQ(client.Put(client.HrefForNewCard("u-1"), unicodeCard, "", firstEtag),
              WriteResult::Done);
    ASSERT_EQ(client.Put(client.HrefForNewCard("u-2"), Card("u-2", "Bo"), "", secondEtag),
              WriteResult::Done);
    EXPECT_FALSE(firstEtag.empty());

    const AddressBookListing listing = client.List("");
    EXPECT_TRUE(listing.complete);
    EXPECT_FALSE(listing.syncToken.empty());
    ASSERT_EQ(listing.cards.size(), 2u);
    for (const CardEtag& card : listing.cards)
        EXPECT_EQ(card.etag, card.href == path_ + "u-1.vcf" ? firstEtag : secondEtag);

    // Fetched in batches smaller than the list; a card the server does not
    // have is left out.
    client.SetFetchBatchSize(1);
    const std::vector<RemoteCard> cards =
        client.Fetch({path_ + "u-1.vcf", path_ + "gone.vcf", path_ + "u-2.vcf"});
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].href, path_ + "u-1.vcf");
    EXPECT_EQ(cards[0].etag, firstEtag);
    EXPECT_EQ(cards[0].vcard, unicodeCard);
    EXPECT_EQ(server_->GetCard(book_ + "u-1.vcf"), unicodeCard);
}

TEST_F(CardDavClientTest, UnusualUidsGetAnHrefTheServerTakes)
{
    CardDavClient client(Account());
    for (const std::string& uid :
         std::vector<std::string>{"a/b c", ".hidden", "urn:uuid:1234", std::string(300, 'x')}) {
        const std::string href = client.HrefForNewCard(uid);
        EXPECT_EQ(href.rfind(path_, 0), 0u) << uid;
        std::string etag;
        EXPECT_EQ(client.Put(href, Card(uid, "X"), "", etag), WriteResult::Done) << uid;
    }
    EXPECT_EQ(client.List("").cards.size(), 4u);
}

TEST_F(CardDavClientTest, WritesAreRefusedWhenTheCardChangedMeanwhile)
{
    CardDavClient client(Account());
    const std::string href = client.HrefForNewCard("race");
    std::string etag, ignored;
    ASSERT_EQ(client.Put(href, Card("race", "Mine"), "", etag), WriteResult::Done);
    // Another client created the same card first, or changed it since.
    EXPECT_EQ(client.Put(href, Card("race", "New again"), "", ignored),
              WriteResult::PreconditionFailed);
    const std::string theirs = server_->PutCard(book_ + "race.vcf", Card("race", "Theirs"));
    EXPECT_EQ(client.Put(href, Card("race", "Mine, edited"), etag, ignored),
              WriteResult::PreconditionFailed);
    EXPECT_EQ(client.Delete(href, etag), WriteResult::PreconditionFailed);
    EXPECT_EQ(server_->GetCard(book_ + "race.vcf"), Card("race", "Theirs"));

    // With the ETag now on the server both go through.
    std::string edited;
    EXPECT_EQ(client.Put(href, Card("race", "Mine, edited"), theirs, edited), WriteResult::Done);
    EXPECT_NE(edited, theirs);
    EXPECT_EQ(client.Delete(href, edited), WriteResult::Done);
    EXPECT_EQ(server_->Request("GET", book_ + "race.vcf").status, 404);
    EXPECT_EQ(client.Delete(href, edited), WriteResult::Done) << "already gone";
}

TEST_F(CardDavClientTest, ListsOnlyTheChangesSinceItsToken)
{
    CardDavClient client(Account());
    std::string etag;
    client.Put(client.HrefForNewCard("stays"), Card("stays", "Stays"), "", etag);
    client.Put(client.HrefForNewCard("goes"), Card("goes", "Goes"), "", etag);
    const std::string token = client.List("").syncToken;

    server_->PutCard(book_ + "new.vcf", Card("new", "New"));
    server_->DeleteCard(book_ + "goes.vcf");
    const AddressBookListing changes = client.List(token);
    EXPECT_FALSE(changes.complete);
    EXPECT_THAT(HrefsOf(changes.cards), UnorderedElementsAre(path_ + "new.vcf"));
    EXPECT_THAT(changes.removed, UnorderedElementsAre(path_ + "goes.vcf"));
    EXPECT_NE(changes.syncToken, token);

    const AddressBookListing nothing = client.List(changes.syncToken);
    EXPECT_TRUE(nothing.cards.empty());
    EXPECT_TRUE(nothing.removed.empty());

    // A token the server does not know gives the whole address book.
    const AddressBookListing all = client.List("http://radicale.org/ns/sync/unknown");
    EXPECT_TRUE(all.complete);
    EXPECT_THAT(HrefsOf(all.cards), UnorderedElementsAre(path_ + "stays.vcf", path_ + "new.vcf"));
    EXPECT_FALSE(all.syncToken.empty());
}

TEST_F(CardDavClientTest, TellsTheUserWhatWentWrong)
{
    // A wrong password, another user's address book, one that is not there.
    int status = 0;
    EXPECT_THAT(ErrorOf([&] { CardDavClient(Account("wrong")).List(""); }, &status),
                HasSubstr("Wrong user name or password: the server answered 401 Unauthorized"));
    EXPECT_EQ(status, 401);
    EXPECT_THAT(ErrorOf(
                    [&] {
                        CardDavClient({book_, "bob", "other"}).List("");
                    },
                    &status),
                HasSubstr("403 Forbidden"));
    EXPECT_EQ(status, 403);
    EXPECT_THAT(
        ErrorOf(
            [&] {
                CardDavClient({server_->BaseUrl() + "/alice/none/", "alice", "secret"}).List("");
            },
            &status),
        HasSubstr("404 Not Found"));

    // The server gone: refused at once, and back again after a restart.
    server_->Kill();
    CardDavClient client(Account());
    EXPECT_THAT(ErrorOf([&] { client.List(""); }, &status), HasSubstr("could not be reached"));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(server_->Start());
    EXPECT_TRUE(client.List("").complete);
}

TEST_F(CardDavClientTest, WorksOnAThreadOfItsOwn)
{
    // As the program uses it: made, used and ended on its sync thread.
    std::string etag, failure;
    std::size_t listed = 0;
    std::thread worker([&] {
        try {
            CardDavClient client(Account());
            client.Put(client.HrefForNewCard("t"), Card("t", "Thread"), "", etag);
            listed = client.List("").cards.size();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    worker.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(server_->GetCard(book_ + "t.vcf"), Card("t", "Thread"));
}

TEST(CardDavClientRefusalTest, SendsNoPasswordInTheClearToAnotherMachine)
{
    for (const std::string url : {"http://example.invalid/dav/", "http://192.0.2.7/dav/"})
        EXPECT_THAT(ErrorOf([&] {
                        CardDavClient({url, "alice", "secret"}).List("");
                    }),
                    HasSubstr("use https:// instead of http://"));
    EXPECT_THAT(ErrorOf([&] {
                    CardDavClient({"ftp://example.org/", "alice", "secret"}).List("");
                }),
                HasSubstr("is not the address of a server"));
}

TEST(CardDavClientRefusalTest, NamesARefusedAddressWithoutItsPassword)
{
    for (const std::string url : {"ftp://bob:hunter2@example.org/dav/", "bob:hunter2@example.org",
                                  "https://bob:hunter2@/dav/"}) {
        const std::string error = ErrorOf([&] { CardDavClient({url, "", ""}).List(""); });
        EXPECT_THAT(error, HasSubstr("is not the address of a server")) << url;
        EXPECT_THAT(error, Not(HasSubstr("hunter2"))) << url;
    }
}

// Answers in the scripted server's hands.
ScriptedAnswer MultiStatus(const QByteArray& body)
{
    return {207, "Multi-Status", body, {{"Content-Type", "application/xml; charset=utf-8"}}};
}

TEST(CardDavScriptedTest, FallsBackToPropfindWhenTheServerKeepsNoTokens)
{
    CardDavScriptedServer server([](const ScriptedRequest& request) {
        if (request.method == "REPORT")
            return ScriptedAnswer{501, "Not Implemented"};
        // The address book itself, a card by path, one by full URL, a
        // folder inside, and a card on another server (left out).
        return MultiStatus(
            "<?xml version='1.0'?><d:multistatus xmlns:d='DAV:'>"
            "<d:response><d:href>/book/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
            "</d:resourcetype><d:getetag>\"b\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK"
            "</d:status></d:propstat></d:response>"
            "<d:response><d:href>a%40b.vcf</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag>"
            "<d:resourcetype/></d:prop><d:status>HTTP/1.1 200 "
            "OK</d:status></d:propstat></d:response>"
            "<d:response><d:href>" +
            request.Header("Host").prepend("http://") +
            "/book/c.vcf</d:href><d:propstat><d:prop><d:getetag>W/\"weak\"</d:getetag></d:prop>"
            "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
            "<d:response><d:href>/book/sub/</d:href><d:propstat><d:prop><d:resourcetype>"
            "<d:collection/></d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
            "</d:propstat></d:response>"
            "<d:response><d:href>http://elsewhere.invalid/book/x.vcf</d:href><d:propstat><d:prop>"
            "<d:getetag>\"x\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
            "</d:propstat></d:response></d:multistatus>");
    });
    CardDavClient client({(server.BaseUrl() + "/book/").toStdString(), "alice", "secret"});
    for (int round = 0; round < 2; ++round) {
        const AddressBookListing listing = client.List("some-token");
        EXPECT_TRUE(listing.complete);
        EXPECT_TRUE(listing.syncToken.empty());
        ASSERT_EQ(listing.cards.size(), 2u);
        EXPECT_EQ(listing.cards[0].href, "/book/a%40b.vcf");
        EXPECT_EQ(listing.cards[0].etag, "\"1\"");
        EXPECT_EQ(listing.cards[1].href, "/book/c.vcf");
        EXPECT_EQ(listing.cards[1].etag, "") << "a weak ETag cannot be matched";
    }
    // The report is not asked again once the server said it lacks it.
    EXPECT_EQ(std::count_if(server.Requests().begin(), server.Requests().end(),
                            [](const ScriptedRequest& r) { return r.method == "REPORT"; }),
              1);
    EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Basic YWxpY2U6c2VjcmV0");
}

TEST(CardDavScriptedTest, FetchedCardsKeepTheHrefTheyWereAskedBy)
{
    // This server decodes the escapes it listed, and its XML carries the
    // card's lines with bare line feeds.
    CardDavScriptedServer server([](const ScriptedRequest&) {
        return MultiStatus("<multistatus xmlns='DAV:' xmlns:C='urn:ietf:params:xml:ns:carddav'>"
                           "<response><href>/book/a@b.vcf</href><propstat><prop>"
                           "<getetag>\"7\"</getetag><C:address-data><![CDATA[BEGIN:VCARD\n"
                           "VERSION:3.0\nUID:a@b\nFN:A\nEND:VCARD\n]]></C:address-data></prop>"
                           "<status>HTTP/1.1 200 OK</status></propstat></response>"
                           "<response><href>/book/other.vcf</href><propstat><prop>"
                           "<C:address-data>BEGIN:VCARD</C:address-data></prop>"
                           "<status>HTTP/1.1 200 OK</status></propstat></response>"
                           "</multistatus>");
    });
    CardDavClient client({(server.BaseUrl() + "/book/").toStdString(), "alice", "secret"});
    const std::vector<RemoteCard> cards = client.Fetch({"/book/a%40b.vcf"});
    ASSERT_EQ(cards.size(), 1u) << "a card not asked for is left out";
    EXPECT_EQ(cards[0].href, "/book/a%40b.vcf");
    EXPECT_EQ(cards[0].etag, "\"7\"");
    EXPECT_EQ(cards[0].vcard, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a@b\r\nFN:A\r\nEND:VCARD\r\n");
    EXPECT_THAT(server.Requests()[0].body.toStdString(),
                HasSubstr("<D:href>/book/a%40b.vcf</D:href>"));
    EXPECT_EQ(server.Requests()[0].Header("Depth"), "1");
}

TEST(CardDavScriptedTest, ABrokenOrSilentAnswerIsAnErrorThatSaysSo)
{
    struct Case
    {
        ScriptedAnswer answer;
        std::string message;
    };
    const std::vector<Case> cases{
        {MultiStatus("<multistatus xmlns='DAV:'><response><href>/a</href>"), "could not be read"},
        {MultiStatus("<html><body>Welcome</body></html>"), "not a WebDAV multistatus"},
        {MultiStatus("<multistatus xmlns='DAV:'><response><status>HTTP/1.1 200 OK</status>"
                     "</response></multistatus>"),
         "no href"},
        {MultiStatus(""), "could not be read"},
        // Taken as a whole listing, an empty or cut answer would delete
        // every contact here.
        {MultiStatus("<multistatus xmlns='DAV:'/>"), "does not name the address book"},
        {{503, "Service Unavailable", "down for maintenance"}, "503 Service Unavailable"},
        {{500, "Internal Server Error"}, "500 Internal Server Error"},
        {ScriptedAnswer{.silent = true}, "did not answer within 1 second."},
        {ScriptedAnswer{207, "Multi-Status", "<multistatus xmlns='DAV:'>", {}, false, true},
         "was broken off"},
    };
    for (const Case& c : cases) {
        CardDavScriptedServer server([&](const ScriptedRequest&) { return c.answer; });
        CardDavAccount account{(server.BaseUrl() + "/book/").toStdString(), "alice", "secret"};
        account.timeoutMilliseconds = 300;
        int status = -1;
        EXPECT_THAT(ErrorOf([&] { CardDavClient(account).List(""); }, &status),
                    HasSubstr(c.message))
            << c.message;
        EXPECT_EQ(status, c.answer.silent || c.answer.cutShort ? 0 : c.answer.status) << c.message;
    }
}

TEST(CardDavTlsTest, AnUntrustedCertificateIsAcceptedOnlyByItsFingerprint)
{
    RadicaleServer server({{{"alice", "secret"}}, true});
    if (!server.Ok())
        GTEST_SKIP() << server.Problem();
    const std::string book = server.CreateAddressBook("alice", "contacts");

    std::string fingerprint;
    try {
        CardDavClient({book, "alice", "secret"}).List("");
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const UntrustedCertificateError& e) {
        fingerprint = e.Fingerprint();
        EXPECT_THAT(e.what(), HasSubstr(fingerprint));
    }
    EXPECT_EQ(fingerprint, server.CertificateSha256());

    // Confirmed: that certificate, written any way, and no other.
    CardDavAccount trusted{book, "alice", "secret", fingerprint};
    EXPECT_TRUE(CardDavClient(trusted).List("").complete);
    std::string lowerCaseNoColons;
    for (const char c : fingerprint)
        if (c != ':')
            lowerCaseNoColons += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    trusted.trustedCertificateSha256 = lowerCaseNoColons;
    EXPECT_TRUE(CardDavClient(trusted).List("").complete);
    trusted.trustedCertificateSha256 = std::string(fingerprint.size() - 2, '0') + "00";
    EXPECT_THROW(CardDavClient(trusted).List(""), UntrustedCertificateError);
}

} // namespace
} // namespace karvel::test
