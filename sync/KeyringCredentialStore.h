#pragma once
// The desktop's keyring (the Secret Service of GNOME Keyring or KWallet,
// through QtKeychain) as the keeper of the address book's password, under
// the service "Karvel". Never falls back to a file in the clear: without a
// keyring, every call throws std::runtime_error saying so.
//
// Each call waits in a local event loop of the calling thread for the
// keyring to answer (the first use may wait for the user to unlock it).
#include "sync/CredentialStore.h"

namespace karvel {

class KeyringCredentialStore : public CredentialStore
{
public:
    std::optional<std::string> ReadPassword(const std::string& server,
                                            const std::string& user) override;
    void WritePassword(const std::string& server, const std::string& user,
                       const std::string& password) override;
    void ForgetPassword(const std::string& server, const std::string& user) override;

    // The name the entries are kept under, and the key of one entry
    // ("alice@https://dav.example.org/").
    static const char* Service() { return "Karvel"; }
    static std::string KeyOf(const std::string& server, const std::string& user);
};

} // namespace karvel
