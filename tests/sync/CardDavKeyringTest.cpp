// The password's keeper in the program: the desktop's keyring through
// QtKeychain. The tests run against a GNOME Keyring of their own, on a
// private session bus with its own data folder, so the user's real keyring
// is never touched; without those programs they are skipped.
#include "support/RadicaleServer.h"
#include "support/ScratchFolder.h"
#include "sync/KeyringCredentialStore.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace karvel::test {
namespace {

using ::testing::HasSubstr;

// A session bus and a keyring daemon for this process only, started before
// Qt so that every D-Bus connection of the process goes to them.
class PrivateKeyring
{
public:
    PrivateKeyring()
    {
        for (const char* tool : {"dbus-daemon", "gnome-keyring-daemon"})
            if (FindProgram(tool).empty()) {
                problem_ = std::string(tool) + " is not installed (scripts/bootstrap installs it)";
                return;
            }
        const std::string run = folder_.File("run"), data = folder_.File("data");
        std::filesystem::create_directories(run);
        std::filesystem::create_directories(data);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", folder_.File("config").c_str(), 1);
        ::setenv("HOME", folder_.Path().c_str(), 1);

        bus_ = StartReporting({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, "");
        if (bus_.firstLine.empty()) {
            problem_ = "dbus-daemon did not start";
            return;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.firstLine.c_str(), 1);
        // The login keyring is made, unlocked, with the password on stdin.
        // The daemon stays our child (so that it ends with this process
        // whatever happens); it serves once it owns the Secret Service's
        // name on the bus.
        keyring_ = StartReporting(
            {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
            "keyring-test", false);
        std::string output;
        bool serving = false;
        for (int attempt = 0; attempt < 500 && keyring_.pid > 0 && !serving; ++attempt) {
            serving = RunProgram({"dbus-send", "--session", "--print-reply",
                                  "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                  "string:org.freedesktop.secrets"},
                                 output, std::chrono::seconds(20)) == 0;
            if (!serving)
                ::usleep(20000);
        }
        if (!serving)
            problem_ = "the keyring does not serve on the bus: " + output;
    }
    ~PrivateKeyring()
    {
        for (const pid_t pid : {keyring_.pid, bus_.pid})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
    }
    const std::string& Problem() const { return problem_; }

private:
    struct Daemon
    {
        pid_t pid = -1;
        std::string firstLine; // what it printed first; empty when it did not start
    };
    // Starts a daemon with `input` on its stdin and, when `waitForLine`,
    // waits for the first line it prints.
    static Daemon StartReporting(const std::vector<std::string>& argv, const std::string& input,
                                 bool waitForLine = true)
    {
        Daemon daemon;
        int out[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
            return daemon;
        // What it prints goes nowhere unless we wait for it, so that it
        // never writes into a pipe nobody reads.
        const int sink = waitForLine ? out[1] : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        daemon.pid = StartProgram(argv, {}, sink, in[0]);
        if (!waitForLine)
            ::close(sink);
        ::close(out[1]);
        ::close(in[0]);
        if (daemon.pid > 0 && !input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
            // It ended before reading; the wait below or the caller's check tells.
        }
        ::close(in[1]);
        char c;
        while (waitForLine && daemon.pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            daemon.firstLine += c;
        ::close(out[0]);
        return daemon;
    }

    ScratchFolder folder_;
    Daemon bus_, keyring_;
    std::string problem_;
};

PrivateKeyring* keyring = nullptr;

class KeyringCredentialStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!keyring->Problem().empty())
            GTEST_SKIP() << keyring->Problem();
    }
};

TEST_F(KeyringCredentialStoreTest, KeepsOnePasswordPerServerAndUser)
{
    KeyringCredentialStore store;
    const std::string server = "https://dav.example.org/alice/contacts/";
    EXPECT_EQ(store.ReadPassword(server, "alice"), std::nullopt);
    store.WritePassword(server, "alice", "pässwörd 1");
    store.WritePassword(server, "bob", "other");
    store.WritePassword("https://elsewhere.example/", "alice", "third");
    EXPECT_EQ(store.ReadPassword(server, "alice"), "pässwörd 1");
    store.WritePassword(server, "alice", "changed");
    EXPECT_EQ(store.ReadPassword(server, "alice"), "changed");
    EXPECT_EQ(store.ReadPassword(server, "bob"), "other");

    store.ForgetPassword(server, "alice");
    store.ForgetPassword(server, "alice"); // nothing left to forget is no error
    EXPECT_EQ(store.ReadPassword(server, "alice"), std::nullopt);
    EXPECT_EQ(store.ReadPassword("https://elsewhere.example/", "alice"), "third");
}

TEST_F(KeyringCredentialStoreTest, NothingOfThePasswordLandsInAFileInTheClear)
{
    KeyringCredentialStore store;
    store.WritePassword("https://dav.example.org/", "alice", "very-secret-7");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("HOME"))) {
        if (entry.is_regular_file()) {
            EXPECT_THAT(ReadFile(entry.path()), ::testing::Not(HasSubstr("very-secret-7")))
                << entry.path();
        }
    }
}

} // namespace
} // namespace karvel::test

int main(int argc, char** argv)
{
    // A daemon that ends before it read its password must not end the tests.
    std::signal(SIGPIPE, SIG_IGN);
    karvel::test::PrivateKeyring keyring;
    karvel::test::keyring = &keyring;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
