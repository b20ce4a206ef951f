// The stored form of the password and its check.
#include "settings/Password.h"

#include <gtest/gtest.h>

using karvel::CheckPassword;
using karvel::IsPasswordDigest;
using karvel::MakePasswordCode;

namespace {

TEST(Password, DigestAcceptsOnlyItsPassword)
{
    std::string code = MakePasswordCode("Open Sesame");
    EXPECT_TRUE(code.starts_with("$argon2id$")) << code;
    EXPECT_TRUE(IsPasswordDigest(code));
    EXPECT_EQ(code.find("Open Sesame"), std::string::npos);
    EXPECT_NE(MakePasswordCode("Open Sesame"), code); // a new salt every time
    EXPECT_TRUE(CheckPassword(code, "Open Sesame"));
    for (const char* wrong : {"open sesame", "Open Sesame ", "Open Sesam", "", "$argon2id$"})
        EXPECT_FALSE(CheckPassword(code, wrong)) << wrong;

    // Bytes above 127 and NUL are part of the password.
    std::string odd("\xE9t\xE9\0x", 5);
    std::string oddCode = MakePasswordCode(odd);
    EXPECT_TRUE(CheckPassword(oddCode, odd));
    EXPECT_FALSE(CheckPassword(oddCode, "\xE9t\xE9"));
}

TEST(Password, PlainValueOfTheEarlierVersionMustMatchExactly)
{
    const struct
    {
        const char* stored;
        const char* entry;
        bool ok;
    } cases[] = {
        {"SECRET", "SECRET", true},
        {"SECRET", "secret", false},
        {"SECRET", "SECRET ", false},
        {"SECRET", "SECRE", false},
        {"", "", true},
        {"", " ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.entry);
        EXPECT_FALSE(IsPasswordDigest(c.stored));
        EXPECT_EQ(CheckPassword(c.stored, c.entry), c.ok);
    }
}

TEST(Password, BrokenOrCostlyDigestsAreRefused)
{
    std::string code = MakePasswordCode("pw");
    auto params = code.find("$m=");
    ASSERT_NE(params, std::string::npos);
    auto salt = code.find('$', params + 1);
    std::string tail = code.substr(salt);
    const std::string cases[] = {
        "$argon2id$",
        "$argon2id$garbage",
        code.substr(0, code.size() - 4),
        code + std::string(200, 'A'),
        // Asking for 4 GiB or a million passes is not something this program made.
        "$argon2id$v=19$m=4194304,t=2,p=1" + tail,
        "$argon2id$v=19$m=65536,t=1000000,p=1" + tail,
        "$argon2id$v=19$m=99999999999999999999999,t=2,p=1" + tail,
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(IsPasswordDigest(bad));
        EXPECT_FALSE(CheckPassword(bad, "pw"));
    }
}

} // namespace
