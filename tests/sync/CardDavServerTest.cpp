// The test server itself: it starts, keeps its storage over a restart, and
// keeps users apart, so that the client's tests stand on firm ground.
#include "support/RadicaleServer.h"

#include <gtest/gtest.h>

namespace karvel::test {
namespace {

const char* const kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:one\r\nFN:One\r\nN:;One;;;\r\n"
                          "END:VCARD\r\n";

TEST(RadicaleServerTest, KeepsCardsOverARestartAndUsersApart)
{
    RadicaleServer server({{{"alice", "secret"}, {"bob", "other"}}});
    if (!server.Ok())
        GTEST_SKIP() << server.Problem();
    const std::string book = server.CreateAddressBook("alice", "contacts");
    EXPECT_EQ(book, server.BaseUrl() + "/alice/contacts/");
    const std::string etag = server.PutCard(book + "one.vcf", kCard);
    EXPECT_FALSE(etag.empty());

    server.Kill();
    EXPECT_EQ(server.Request("GET", book + "one.vcf").status, 0);
    ASSERT_TRUE(server.Start()) << server.Problem();
    EXPECT_EQ(server.GetCard(book + "one.vcf"), kCard);
    // Another user sees nothing of alice's.
    EXPECT_EQ(server.Request("GET", book + "one.vcf", "", {}, "bob").status, 403);
}

TEST(RadicaleServerTest, ServesTlsWithItsOwnCertificate)
{
    RadicaleServer server({{{"alice", "secret"}}, true});
    if (!server.Ok())
        GTEST_SKIP() << server.Problem();
    EXPECT_EQ(server.BaseUrl().rfind("https://127.0.0.1:", 0), 0u);
    EXPECT_EQ(server.CertificateSha256().size(), 32u * 3 - 1);
    server.CreateAddressBook("alice", "contacts");
    EXPECT_EQ(server.Request("PROPFIND", "/alice/", "", {"Depth: 0"}).status, 207);
}

} // namespace
} // namespace karvel::test
