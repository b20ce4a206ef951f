#pragma once
// A real CardDAV server for the tests: Radicale on 127.0.0.1 at a free port,
// with its own storage folder and users file (plain passwords) in a fresh
// temporary folder, optionally behind TLS with a self-signed certificate made
// by openssl. It is stopped (and its folder removed) when the object goes,
// also when a test fails; a test process that dies takes the server with it.
//
// The test's own requests (an address book made, a card put as a phone
// would) go through curl, so they share no code with the client under test.
//
//   karvel::test::RadicaleServer server;
//   if (!server.Ok()) GTEST_SKIP() << server.Problem();
//   std::string book = server.CreateAddressBook("alice", "contacts");
#include "Programs.h"

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace karvel::test {

class RadicaleServer
{
public:
    struct User
    {
        std::string name;
        std::string password;
    };
    struct Options
    {
        std::vector<User> users{{"alice", "secret"}};
        bool tls = false;
    };

    // What curl saw of one exchange.
    struct Answer
    {
        int status = 0;                             // 0: no answer (curl failed; `body` says why)
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
        std::string Header(const std::string& lowerName) const;
    };

    RadicaleServer();
    explicit RadicaleServer(Options options);
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // False when the server could not be started; Problem() then says why
    // (radicale, curl or openssl missing: skip the test with that reason).
    bool Ok() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    // "http://127.0.0.1:PORT" (or https), no slash at the end.
    std::string BaseUrl() const;
    int Port() const { return port_; }
    // The self-signed certificate (PEM) with TLS, and its SHA-256
    // fingerprint as openssl prints it: upper-case hex pairs joined by ':'.
    const std::string& CertificateFile() const { return certificate_; }
    const std::string& CertificateSha256() const { return fingerprint_; }
    const std::string& StorageFolder() const { return storage_; }

    // Stops the server as a crash or a power cut would (SIGKILL), or asks it
    // to end (SIGTERM); Start() brings it back on the same port and storage.
    void Kill();
    void Stop();
    bool Start();
    bool Running() const { return pid_ > 0; }
    // The server's process while it runs (for its CPU time), else -1.
    pid_t Pid() const { return pid_; }

    // Makes a new address book in the user's folder (extended MKCOL) and
    // returns its full URL, ending in '/'. Throws std::runtime_error when the
    // server refuses.
    std::string CreateAddressBook(const std::string& user, const std::string& name,
                                  const std::string& displayName = "");

    // One request as the user (the first user when `user` is empty). `url`
    // is a full URL or a path on this server. `headers` are "Name: value".
    Answer Request(const std::string& method, const std::string& url, const std::string& body = "",
                   const std::vector<std::string>& headers = {},
                   const std::string& user = "") const;
    // Puts a card as another client would (unconditionally) and returns its
    // new ETag; throws when the server does not answer 201 or 204.
    std::string PutCard(const std::string& url, const std::string& vcard,
                        const std::string& user = "") const;
    // The card's text; throws when the server does not answer 200.
    std::string GetCard(const std::string& url, const std::string& user = "") const;
    // Deletes a card; throws when the server does not answer 200 or 204.
    void DeleteCard(const std::string& url, const std::string& user = "") const;

    const std::string& Password(const std::string& user) const;

private:
    bool MakeCertificate();
    void WriteConfig() const;
    bool WaitUntilAnswering(std::chrono::milliseconds limit);
    std::string FullUrl(const std::string& url) const;

    Options options_;
    std::string root_, storage_, config_, log_, certificate_, key_, fingerprint_;
    std::string problem_;
    int port_ = 0;
    pid_t pid_ = -1;
    mutable int requestCounter_ = 0;
};

} // namespace karvel::test
