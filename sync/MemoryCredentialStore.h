/*
 * Implements the credential interface over a map that lives and dies with the object, so nothing
 * reaches the desktop or the disk.
 */
#pragma once
// Passwords kept in memory only: the stand-in for the keyring in the tests.
#include "sync/CredentialStore.h"

#include <map>
#include <utility>

namespace karvel {

class MemoryCredentialStore : public CredentialStore
{
public:
    std::optional<std::string> ReadPassword(const std::string& server,
                                            const std::string& user) override
    {
        // find adds no entry for an unknown pair, so a password stored as an empty text stays
        // distinct from none at all.
        const auto it = passwords_.find({server, user});
        if (it == passwords_.end())
            return std::nullopt;
        return it->second;
    }
    void WritePassword(const std::string& server, const std::string& user,
                       const std::string& password) override
    {
        passwords_[{server, user}] = password;
    }
    void ForgetPassword(const std::string& server, const std::string& user) override
    {
        passwords_.erase({server, user});
    }

private:
    // Keyed by server, then user, both compared exactly.
    std::map<std::pair<std::string, std::string>, std::string> passwords_;
};

} // namespace karvel
