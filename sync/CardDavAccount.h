#pragma once
// How to reach one address book (or, for discovery, one server): what the
// user gave on the Synchronize page, plus the password from the keyring.
#include "sync/AddressBook.h"

#include <string>

namespace karvel {

struct CardDavAccount
{
    // The address book's URL (discovery: any URL on the server, even just
    // "https://host"). http:// is allowed only to this machine itself
    // (127.0.0.1, ::1, localhost), so that the password never travels in the
    // clear.
    std::string url;
    std::string user;
    std::string password;
    // A certificate the system does not trust is accepted when its SHA-256
    // fingerprint is this one (hex, any case, ':' between pairs or not):
    // the user confirmed it once.
    std::string trustedCertificateSha256;
    // How long the server may stay silent during one exchange.
    int timeoutMilliseconds = 30000;
};

// The server showed a certificate the system does not trust (self-signed,
// expired, another host's) and it is not the one the user confirmed. The
// window shows Fingerprint() and, when the user trusts it, stores it in
// CardDavAccount::trustedCertificateSha256 and tries again.
class UntrustedCertificateError : public AddressBookError
{
public:
    UntrustedCertificateError(const std::string& message, const std::string& fingerprint)
        : AddressBookError(0, message), fingerprint_(fingerprint)
    {
    }
    // Upper-case hex pairs joined by ':' ("AB:CD:...").
    const std::string& Fingerprint() const { return fingerprint_; }

private:
    std::string fingerprint_;
};

} // namespace karvel
