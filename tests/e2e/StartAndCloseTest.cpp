// Starts the real program under Xvfb and a window manager, closes it the way
// a user does (the window manager's close request) and checks what it left
// on disk.
#include "settings/ProfileFile.h"
#include "store/PhonebookFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace karvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "";
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        if (end > start &&
            ::access((p.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A child process started without a shell; killed when the object goes.
class Child
{
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          int stdoutFd = -1, const std::string& stderrPath = "/dev/null")
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        for (const std::string& kv : extraEnv) {
            const std::string key = kv.substr(0, kv.find('=') + 1);
            std::erase_if(env, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
            env.push_back(kv);
        }
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (pid_ > 0 && !exited_) {
            // Asked first, so that an X server removes its socket.
            ::kill(pid_, SIGTERM);
            if (!WaitFor(2s)) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
    }
    bool Started() const { return pid_ > 0; }
    // True when the process ended within the time; its exit status in `status`.
    bool WaitFor(std::chrono::milliseconds limit, int* status = nullptr)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                exited_ = true;
                if (status)
                    *status = st;
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// The output of a short command, run without a shell.
std::string Output(const std::vector<std::string>& argv, const std::string& display)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    std::string out;
    {
        Child child(argv, {"DISPLAY=" + display}, fds[1]);
        ::close(fds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        child.WaitFor(5s);
    }
    ::close(fds[0]);
    return out;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StartAndClose : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "openbox", "wmctrl"})
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed";
        char pattern[] = "/tmp/karvel-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        program = root / "program";
        config = root / "config";
        fs::create_directories(program);
        fs::create_directories(config);
        fs::copy_file(KARVEL_EXECUTABLE, program / "karvel");
        fs::copy_file(KARVEL_HELP_FILE, program / "KRV36.HLP");
        StartDisplay();
    }
    void TearDown() override
    {
        wm.reset();
        server.reset();
        if (!root.empty())
            fs::remove_all(root);
    }

    // Xvfb picks a free display itself and tells its number, so tests can
    // run side by side.
    void StartDisplay()
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        server = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"},
            std::vector<std::string>{});
        ::close(fds[1]);
        ASSERT_TRUE(server->Started());
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display = ":" + number;
        wm = std::make_unique<Child>(std::vector<std::string>{"openbox"},
                                     std::vector<std::string>{"DISPLAY=" + display});
        ASSERT_TRUE(wm->Started());
        // A window mapped while the window manager is still starting may
        // never be managed: wait until it answers.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (Output({"wmctrl", "-m"}, display).find("Name:") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the window manager did not start";
            std::this_thread::sleep_for(50ms);
        }
    }

    bool WaitForWindow(const std::string& title, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const std::string list = Output({"wmctrl", "-l"}, display);
            lastWindowList = list;
            // Each line ends with the window's title.
            std::size_t start = 0;
            while (start < list.size()) {
                std::size_t nl = list.find('\n', start);
                if (nl == std::string::npos)
                    nl = list.size();
                const std::string line = list.substr(start, nl - start);
                if (line.size() >= title.size() &&
                    line.compare(line.size() - title.size(), title.size(), title) == 0 &&
                    (line.size() == title.size() || line[line.size() - title.size() - 1] == ' '))
                    return true;
                start = nl + 1;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::unique_ptr<Child> StartProgram()
    {
        return std::make_unique<Child>(
            std::vector<std::string>{(program / "karvel").string()},
            std::vector<std::string>{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                     "XDG_CONFIG_HOME=" + config.string(), "LC_ALL=C.UTF-8"},
            -1, (root / "karvel.log").string());
    }

    fs::path root, program, config;
    std::string display;
    std::string lastWindowList;
    std::unique_ptr<Child> server, wm;
};

TEST_F(StartAndClose, UnchangedPhonebookStaysByteIdenticalAndTheSettingsAreWritten)
{
    // 500 contacts with texts of every length and bytes above 127.
    std::string bytes;
    for (int i = 0; i < 500; ++i) {
        Contact c;
        c.Name = "Contact \xE9" + std::to_string(i);
        c.Category = i % 15;
        c.Company = std::string(static_cast<std::size_t>(i % 41), 'c');
        c.Phone = "555-" + std::to_string(i);
        c.Notes = std::string(static_cast<std::size_t>(i % 121), 'n');
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        bytes.append(reinterpret_cast<const char*>(record), RecordSize);
    }
    {
        std::ofstream out(program / "KRV36.KRV", std::ios::binary);
        out << bytes;
    }
    {
        // A settings file of an earlier run, so the file is read as current.
        std::ofstream out(config / "KRV36.INI");
        out << "[Window]\nStatus=1\nTop=30\nLeft=40\nWidth=500\nHeight=360\nArrangement=3\nSort=1\n"
               "AutoArrange=0\nToolbar=1\nStatusbar=1\nQuickfindbar=0\n[Update]\nNeedRefresh=0\n"
               "[Ports]\nCOM1=/dev/ttyUSB0\n";
    }
    const auto before = fs::last_write_time(program / "KRV36.KRV");

    auto karvel = StartProgram();
    ASSERT_TRUE(karvel->Started());
    ASSERT_TRUE(WaitForWindow("Karvel", 15s))
        << "no window titled Karvel appeared on " << display << "; windows: " << lastWindowList
        << "; the program said: " << ReadAll(root / "karvel.log");
    std::this_thread::sleep_for(300ms);
    // The window manager's close request, as the close box sends it.
    Output({"wmctrl", "-c", "Karvel"}, display);
    int status = 0;
    ASSERT_TRUE(karvel->WaitFor(15s, &status)) << "the program did not end after the close request";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(ReadAll(program / "KRV36.KRV"), bytes);
    EXPECT_EQ(fs::last_write_time(program / "KRV36.KRV"), before);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(program))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"KRV36.HLP", "KRV36.KRV", "karvel"}));

    ProfileFile ini((config / "KRV36.INI").string());
    EXPECT_EQ(ini.ReadInteger("Window", "Status", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "Arrangement", -1), 3);
    EXPECT_EQ(ini.ReadInteger("Window", "Sort", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "AutoArrange", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Window", "Toolbar", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "Statusbar", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "Quickfindbar", -1), 0);
    EXPECT_GT(ini.ReadInteger("Window", "Width", -1), 0);
    EXPECT_GT(ini.ReadInteger("Window", "Height", -1), 0);
    EXPECT_NE(ini.ReadInteger("Window", "Top", -99999), -99999);
    EXPECT_NE(ini.ReadInteger("Window", "Left", -99999), -99999);
    EXPECT_EQ(ini.ReadInteger("Password", "Enabled", -1), 0);
    EXPECT_EQ(ini.ReadString("Password", "Code", "").rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(ini.ReadInteger("Modem", "Dial", -1), 1);
    EXPECT_EQ(ini.ReadString("Print", "Name", ""), "Courier New");
    EXPECT_EQ(ini.ReadInteger("Print", "Size", -1), 8);
    EXPECT_EQ(ini.ReadInteger("Update", "NeedRefresh", -1), 0);
    EXPECT_EQ(ini.ReadString("Categories", "14", "missing"), "");
    EXPECT_EQ(ini.ReadString("Ports", "COM1", ""), "/dev/ttyUSB0"); // not ours: kept
}

TEST_F(StartAndClose, FirstStartWithoutFilesWritesTheSettingsOnly)
{
    auto karvel = StartProgram();
    ASSERT_TRUE(karvel->Started());
    ASSERT_TRUE(WaitForWindow("Karvel", 15s));
    std::this_thread::sleep_for(300ms);
    if (OnPath("xdotool")) {
        // A dialog's caption stands as it is, with nothing of the desktop's
        // appended to it.
        Output({"xdotool", "search", "--onlyvisible", "--name", "^Karvel$", "windowactivate",
                "--sync", "key", "ctrl+f"},
               display);
        EXPECT_TRUE(WaitForWindow("Find", 5s)) << "windows: " << lastWindowList;
        Output({"wmctrl", "-c", "Find"}, display);
    }
    Output({"wmctrl", "-c", "Karvel"}, display);
    ASSERT_TRUE(karvel->WaitFor(15s));
    EXPECT_FALSE(fs::exists(program / "KRV36.KRV"));
    ProfileFile ini((config / "KRV36.INI").string());
    EXPECT_EQ(ini.ReadInteger("Window", "Arrangement", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Window", "Sort", -1), 2);
    EXPECT_EQ(ini.ReadString("Categories", "8", ""), "Emergency");
    EXPECT_EQ(ini.ReadString("Categories", "13", ""), "Sport");
}

} // namespace
} // namespace karvel::test
