#pragma once
// Where the synchronisation keeps the password of an address book: the
// desktop's keyring in the program, a stand-in in the tests. Never the
// settings file.
#include <optional>
#include <string>

namespace karvel {

class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    // The password kept for this user at this server, if any. Throws
    // std::runtime_error with a message for the user when the keyring
    // cannot be reached.
    virtual std::optional<std::string> ReadPassword(const std::string& server,
                                                    const std::string& user) = 0;
    virtual void WritePassword(const std::string& server, const std::string& user,
                               const std::string& password) = 0;
    virtual void ForgetPassword(const std::string& server, const std::string& user) = 0;
};

} // namespace karvel
