#pragma once
// A keyring for tests: passwords in memory, and a switch that makes it
// unreachable the way a desktop without a Secret Service is.
#include "sync/CredentialStore.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace karvel::test {

struct FakeKeyring final : CredentialStore
{
    std::map<std::pair<std::string, std::string>, std::string> Passwords;
    bool Unreachable = false;
    int Reads = 0;

    std::optional<std::string> ReadPassword(const std::string& server,
                                            const std::string& user) override
    {
        ++Reads;
        Check();
        auto found = Passwords.find({server, user});
        if (found == Passwords.end())
            return std::nullopt;
        return found->second;
    }
    void WritePassword(const std::string& server, const std::string& user,
                       const std::string& password) override
    {
        Check();
        Passwords[{server, user}] = password;
    }
    void ForgetPassword(const std::string& server, const std::string& user) override
    {
        Check();
        Passwords.erase({server, user});
    }

private:
    void Check() const
    {
        if (Unreachable)
            throw std::runtime_error("The password could not be kept in the keyring: no keyring "
                                     "is running on this desktop.");
    }
};

} // namespace karvel::test
