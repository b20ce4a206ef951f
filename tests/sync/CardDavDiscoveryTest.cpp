// Finding the user's address books from the server's name, the user's folder
// or the address book itself, on a real Radicale and on a server laid out
// the way the larger ones are.
#include "sync/CardDavDiscovery.h"
#include "CardDavScriptedServer.h"
#include "support/RadicaleServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace karvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

MATCHER_P2(Book, url, name, "")
{
    return arg.url == url && arg.displayName == name;
}

TEST(CardDavDiscoveryTest, FindsTheUsersAddressBooksFromAnyUrlOnTheServer)
{
    RadicaleServer server({{{"alice", "secret"}, {"bob", "other"}}});
    if (!server.Ok())
        GTEST_SKIP() << server.Problem();
    const std::string personal = server.CreateAddressBook("alice", "personal", "Friends & Family");
    const std::string work = server.CreateAddressBook("alice", "work", "Work");
    // A calendar beside them is no address book.
    ASSERT_EQ(server.Request("MKCALENDAR", "/alice/calendar/").status, 201);

    for (const std::string& url :
         {server.BaseUrl(), server.BaseUrl() + "/", server.BaseUrl() + "/alice/"})
        EXPECT_THAT(DiscoverAddressBooks({url, "alice", "secret"}),
                    UnorderedElementsAre(Book(personal, "Friends & Family"), Book(work, "Work")))
            << url;
    // An address book's own URL, with or without its slash, is recognised.
    EXPECT_THAT(DiscoverAddressBooks({work, "alice", "secret"}), ElementsAre(Book(work, "Work")));
    EXPECT_THAT(DiscoverAddressBooks({work.substr(0, work.size() - 1), "alice", "secret"}),
                ElementsAre(Book(work, "Work")));
    // Another user finds none of them.
    EXPECT_THAT(DiscoverAddressBooks({server.BaseUrl(), "bob", "other"}), IsEmpty());

    try {
        DiscoverAddressBooks({server.BaseUrl(), "alice", "wrong"});
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const AddressBookError& e) {
        EXPECT_EQ(e.Status(), 401);
        EXPECT_THAT(e.what(), HasSubstr("Wrong user name or password"));
    }
    EXPECT_THROW(DiscoverAddressBooks({server.BaseUrl() + "/alice/nothing/", "alice", "secret"}),
                 AddressBookError);
}

TEST(CardDavDiscoveryTest, FollowsTheWellKnownEntryPrincipalAndHomeSet)
{
    auto multiStatus = [](const QByteArray& responses) {
        return ScriptedAnswer{207,
                              "Multi-Status",
                              "<?xml version='1.0'?><multistatus xmlns='DAV:' "
                              "xmlns:card='urn:ietf:params:xml:ns:carddav'>" +
                                  responses + "</multistatus>",
                              {{"Content-Type", "application/xml"}}};
    };
    auto ok = [](const QByteArray& href, const QByteArray& props) {
        return "<response><href>" + href + "</href><propstat><prop>" + props +
               "</prop><status>HTTP/1.1 200 OK</status></propstat></response>";
    };
    CardDavScriptedServer server([&](const ScriptedRequest& request) {
        if (request.path == "/.well-known/carddav")
            return ScriptedAnswer{301, "Moved Permanently", "", {{"Location", "/dav/"}}};
        if (request.path == "/dav/")
            return multiStatus(ok("/dav/", "<resourcetype><collection/></resourcetype>"
                                           "<current-user-principal><href>/dav/principals/alice/"
                                           "</href></current-user-principal>"));
        if (request.path == "/dav/principals/alice/")
            return multiStatus(ok("/dav/principals/alice/",
                                  "<card:addressbook-home-set><href>/dav/books/alice/</href>"
                                  "</card:addressbook-home-set>"));
        if (request.path == "/dav/books/alice/" && request.Header("Depth") == "1")
            return multiStatus(
                ok("/dav/books/alice/", "<resourcetype><collection/></resourcetype>") +
                ok("/dav/books/alice/default/",
                   "<resourcetype><collection/><card:addressbook/></resourcetype>"
                   "<displayname>Contacts</displayname>") +
                ok("/dav/books/alice/cal/", "<resourcetype><collection/></resourcetype>"));
        return ScriptedAnswer{404, "Not Found"};
    });
    const std::string base = server.BaseUrl().toStdString();
    EXPECT_THAT(DiscoverAddressBooks({base, "alice", "secret"}),
                ElementsAre(Book(base + "/dav/books/alice/default/", "Contacts")));
    // The password went with every request, all to the same server.
    for (const ScriptedRequest& request : server.Requests())
        EXPECT_EQ(request.Header("Authorization"), "Basic YWxpY2U6c2VjcmV0") << request.path.data();
}

TEST(CardDavDiscoveryTest, ThePasswordDoesNotFollowARedirectToAnotherServer)
{
    CardDavScriptedServer other([](const ScriptedRequest&) {
        return ScriptedAnswer{401, "Unauthorized", "", {{"WWW-Authenticate", "Basic realm=\"x\""}}};
    });
    CardDavScriptedServer entered([&](const ScriptedRequest&) {
        return ScriptedAnswer{
            301, "Moved Permanently", "", {{"Location", (other.BaseUrl() + "/dav/").toUtf8()}}};
    });
    try {
        DiscoverAddressBooks({entered.BaseUrl().toStdString(), "alice", "secret"});
        ADD_FAILURE() << "no error";
    } catch (const AddressBookError& e) {
        EXPECT_THAT(e.what(), HasSubstr("sent Karvel on to " + other.BaseUrl().toStdString()));
    }
    ASSERT_FALSE(other.Requests().isEmpty());
    for (const ScriptedRequest& request : other.Requests())
        EXPECT_EQ(request.Header("Authorization"), "");
}

} // namespace
} // namespace karvel::test
