/*
 * Runs a Radicale server of its own on the loopback address, with its configuration, users,
 * storage and log in a temporary folder that the destructor deletes. The constructor prepares the
 * folder and starts the server; a missing tool, a failed certificate or a server that does not
 * come up is noted in problem_. Requests go out through curl, and the address book and card
 * methods build on Request and throw on a status they do not expect. Stop keeps folder and port,
 * so a later Start serves the same data at the same URLs.
 */
#include "RadicaleServer.h"

#include "Programs.h"
#include "ScratchFolder.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace karvel::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed again, so another process can take the port before the server does; Start
// allows for that. A failure gives 0.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A connection shows just that something listens on the port, not that it speaks HTTP, so
// WaitUntilAnswering sends a request afterwards.
bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Changes ASCII letters alone and so does not depend on the locale. Request files header names
// under this form.
std::string LowerCase(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Works character by character in one pass, so the & of an inserted entity is not escaped again.
// Quotes stay as they are: the result suits text between tags, not attribute values.
std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// The name must be given in lower case, as Request stores it: "etag" finds the header, "ETag" does
// not. A header that is absent and one that is empty both give an empty string.
std::string RadicaleServer::Answer::Header(const std::string& lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

RadicaleServer::RadicaleServer() : RadicaleServer(Options{}) {}

RadicaleServer::RadicaleServer(Options options) : options_(std::move(options))
{
    // The tools are looked for before anything is created. openssl is required even when the
    // options do not ask for TLS.
    for (const char* tool : {"radicale", "curl", "openssl"})
        if (FindProgram(tool).empty()) {
            problem_ = std::string(tool) + " is not installed (scripts/bootstrap installs it)";
            return;
        }
    // mkdtemp replaces the six X in place, so afterwards pattern holds the name of the folder
    // really made.
    std::string pattern = (fs::temp_directory_path() / "karvel-radicale-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        problem_ = "no temporary folder";
        return;
    }
    // Set once the folder exists and not before, because the destructor deletes whatever root_
    // names with all its contents. While it is empty, Start and Request return without doing
    // anything.
    root_ = pattern;
    storage_ = root_ + "/storage";
    config_ = root_ + "/config";
    log_ = root_ + "/radicale.log";
    fs::create_directories(storage_);
    // One "name:password" line for each user, in the plain form that WriteConfig announces to the
    // server.
    std::string users;
    for (const User& user : options_.users)
        users += user.name + ":" + user.password + "\n";
    WriteFile(root_ + "/users", users);
    ::chmod((root_ + "/users").c_str(), 0600);
    if (options_.tls && !MakeCertificate())
        return;
    Start();
}

RadicaleServer::~RadicaleServer()
{
    // The server has to be gone before its folder is, or it could still write there during the
    // removal. The error code keeps remove_all from throwing out of the destructor.
    Stop();
    if (!root_.empty()) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

// The certificate is self-signed, so Request passes the same file to curl as the authority to
// trust. It is valid for two days, and each server object makes its own.
bool RadicaleServer::MakeCertificate()
{
    certificate_ = root_ + "/server.pem";
    key_ = root_ + "/server.key";
    std::string output;
    // An elliptic-curve key is made in milliseconds; the name and address
    // the client connects to are both in the certificate.
    if (RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key_, "-out", certificate_,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                   output, 30s) != 0) {
        problem_ = "openssl could not make a certificate: " + output;
        return false;
    }
    if (RunProgram({"openssl", "x509", "-in", certificate_, "-noout", "-fingerprint", "-sha256"},
                   output, 30s) != 0) {
        problem_ = "openssl could not read the certificate: " + output;
        return false;
    }
    // "sha256 Fingerprint=AB:CD:..." (the label's case differs between
    // releases).
    const auto equals = output.find('=');
    // Everything after the first = counts, and Trim drops the line break openssl prints. Without a
    // = the fingerprint is empty.
    fingerprint_ = equals == std::string::npos ? "" : Trim(output.substr(equals + 1));
    return true;
}

void RadicaleServer::WriteConfig() const
{
    // The port is part of this text, so Start writes the file anew for each attempt. With
    // owner_only a user reaches just what lies below /user/, which is why CreateAddressBook begins
    // its path with the user's name.
    std::string config = "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) + "\n";
    if (options_.tls)
        config += "ssl = True\ncertificate = " + certificate_ + "\nkey = " + key_ + "\n";
    config += "[auth]\ntype = htpasswd\nhtpasswd_filename = " + root_ +
              "/users\nhtpasswd_encryption = plain\n"
              // A wrong password is answered at once, so its test is quick.
              "delay = 0\n"
              "[rights]\ntype = owner_only\n"
              "[storage]\nfilesystem_folder = " +
              storage_ +
              "\n"
              "[web]\ntype = none\n"
              "[logging]\nlevel = warning\n";
    WriteFile(config_, config);
}

// Does nothing when a server is already running. Each attempt goes through the same steps: choose
// the port, write the configuration, start the program and wait for an answer.
bool RadicaleServer::Start()
{
    if (pid_ > 0)
        return true;
    if (root_.empty())
        return false;
    const std::string radicale = FindProgram("radicale");
    // A port taken between our look and Radicale's bind makes it exit; a new
    // one is tried then. A restart keeps its port, so URLs stay valid.
    const bool keepPort = port_ != 0;
    for (int attempt = 0; attempt < (keepPort ? 1 : 5); ++attempt) {
        if (!keepPort)
            port_ = FreePort();
        WriteConfig();
        // Opened for appending, so the output of earlier attempts and runs stays in the log. The
        // child has its own copy of the descriptor, and this one is closed after the start.
        const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        pid_ = StartProgram({radicale, "-C", config_}, {"PYTHONDONTWRITEBYTECODE=1"}, out);
        ::close(out);
        if (pid_ > 0 && WaitUntilAnswering(30s)) {
            problem_.clear();
            return true;
        }
        // A process that runs but does not answer must go before the next attempt overwrites pid_.
        // If it has ended by itself, WaitUntilAnswering has already set pid_ to -1 and Kill
        // returns at once.
        Kill();
    }
    std::error_code ignored;
    problem_ = "radicale did not start: " + (fs::exists(log_, ignored) ? ReadLog(log_) : "");
    return false;
}

bool RadicaleServer::WaitUntilAnswering(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // Looked at before the port, since a foreign process holding the port would accept
        // connections too. waitpid has reaped the child here, so its pid may be reused and must
        // not be signalled later.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        // Any HTTP status will do, even a refusal; 0 means that curl got no answer. The first
        // accepted connection decides, without a second try.
        if (Accepts(port_))
            return Request("OPTIONS", "/").status != 0;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void RadicaleServer::Kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void RadicaleServer::Stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // 500 rounds of 10 ms give the server about five seconds to end by itself before Kill forces
    // it.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    Kill();
}

std::string RadicaleServer::BaseUrl() const
{
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string RadicaleServer::FullUrl(const std::string& url) const
{
    return url.rfind("http", 0) == 0 ? url : BaseUrl() + url;
}

// The reference leads into options_.users and is valid only as long as that list is unchanged.
const std::string& RadicaleServer::Password(const std::string& user) const
{
    for (const User& u : options_.users)
        if (u.name == user)
            return u.password;
    throw std::runtime_error("no such user: " + user);
}

RadicaleServer::Answer RadicaleServer::Request(const std::string& method, const std::string& url,
                                               const std::string& body,
                                               const std::vector<std::string>& headers,
                                               const std::string& user) const
{
    Answer answer;
    if (root_.empty())
        return answer;
    // Without a user the first one in the options is taken, and with no users at all the request
    // goes out without credentials.
    const std::string name =
        user.empty() ? (options_.users.empty() ? "" : options_.users.front().name) : user;
    // The counter gives each request file names of its own.
    const std::string stem = root_ + "/request" + std::to_string(++requestCounter_);
    const std::string bodyFile = stem + ".body", headerFile = stem + ".headers",
                      outFile = stem + ".out";
    // The body goes to outFile and the headers to headerFile, so stdout carries nothing but the
    // status code from -w. RunProgram collects stderr as well, which is how curl's message gets
    // into the answer on failure.
    std::vector<std::string> args{"curl",         "-s",         "-S", "-X",    method,
                                  "-D",           headerFile,   "-o", outFile, "-w",
                                  "%{http_code}", "--max-time", "30"};
    if (!name.empty()) {
        args.push_back("-u");
        args.push_back(name + ":" + Password(name));
    }
    if (options_.tls) {
        args.push_back("--cacert");
        args.push_back(certificate_);
    }
    for (const std::string& h : headers) {
        args.push_back("-H");
        args.push_back(h);
    }
    if (!body.empty()) {
        // Sent from a file with --data-binary, which leaves line breaks as they are; a vCard needs
        // its CR LF.
        WriteFile(bodyFile, body);
        args.push_back("--data-binary");
        args.push_back("@" + bodyFile);
    }
    args.push_back(FullUrl(url));
    std::string output;
    // The limit is longer than curl's own 30 seconds, so that curl can report a timeout itself.
    const int exit = RunProgram(args, output, 40s);
    std::error_code ignored;
    // Without --fail curl exits with 0 even on a 404, so another exit code means the exchange
    // itself failed. The status is then left untouched.
    if (exit != 0) {
        answer.body = "curl failed: " + output;
    } else {
        answer.status = std::atoi(output.c_str());
        answer.body = fs::exists(outFile, ignored) ? ReadFile(outFile) : "";
        const std::string raw = fs::exists(headerFile, ignored) ? ReadFile(headerFile) : "";
        std::size_t start = 0;
        while (start < raw.size()) {
            std::size_t end = raw.find('\n', start);
            if (end == std::string::npos)
                end = raw.size();
            const std::string line = Trim(raw.substr(start, end - start));
            const auto colon = line.find(':');
            // The status line is no header, even if its reason text holds a colon. From "ETag: x"
            // with its CR LF, Trim and the two erasures of blanks leave x under the key etag; of a
            // repeated header the last value stays.
            if (colon != std::string::npos && line.rfind("HTTP/", 0) != 0) {
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                answer.headers[LowerCase(line.substr(0, colon))] = value;
            }
            start = end + 1;
        }
    }
    // There is no body file when the request had no body; the error code makes that harmless.
    for (const std::string& f : {bodyFile, headerFile, outFile})
        fs::remove(f, ignored);
    return answer;
}

// An extended MKCOL creates the collection and marks it as an address book in one request. An
// empty displayName falls back to the name. The returned URL ends in a slash, so a card's file
// name can be appended directly.
std::string RadicaleServer::CreateAddressBook(const std::string& user, const std::string& name,
                                              const std::string& displayName)
{
    const std::string path = "/" + user + "/" + name + "/";
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<D:mkcol xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop>"
        "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>"
        "<D:displayname>" +
        XmlEscaped(displayName.empty() ? name : displayName) +
        "</D:displayname></D:prop></D:set></D:mkcol>";
    const Answer answer =
        Request("MKCOL", path, body, {"Content-Type: application/xml; charset=utf-8"}, user);
    if (answer.status != 201)
        throw std::runtime_error("MKCOL " + path + " answered " + std::to_string(answer.status) +
                                 ": " + answer.body);
    return BaseUrl() + path;
}

std::string RadicaleServer::PutCard(const std::string& url, const std::string& vcard,
                                    const std::string& user) const
{
    const Answer answer =
        Request("PUT", url, vcard, {"Content-Type: text/vcard; charset=utf-8"}, user);
    // 201 answers a new card and 204 one that was replaced. The ETag returned is empty when the
    // server sent none.
    if (answer.status != 201 && answer.status != 204)
        throw std::runtime_error("PUT " + url + " answered " + std::to_string(answer.status) +
                                 ": " + answer.body);
    return answer.Header("etag");
}

std::string RadicaleServer::GetCard(const std::string& url, const std::string& user) const
{
    const Answer answer = Request("GET", url, "", {}, user);
    if (answer.status != 200)
        throw std::runtime_error("GET " + url + " answered " + std::to_string(answer.status) +
                                 ": " + answer.body);
    return answer.body;
}

void RadicaleServer::DeleteCard(const std::string& url, const std::string& user) const
{
    const Answer answer = Request("DELETE", url, "", {}, user);
    if (answer.status != 200 && answer.status != 204)
        throw std::runtime_error("DELETE " + url + " answered " + std::to_string(answer.status) +
                                 ": " + answer.body);
}

} // namespace karvel::test
