/*
 * Starts child processes and gives end-to-end tests an X display of their own. The Desktop
 * constructor fills a temporary folder with copies of the program and its help file, starts Xvfb,
 * learns the display number from it and starts openbox there; a missing tool or a failed start
 * leaves its reason in problem_ and ends the constructor. Commands and the program then run as
 * ChildProcess objects, which kill a child still running when they are destroyed. The destructor
 * ends the window manager before the server and removes the folder last.
 */
#include "Desktop.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace karvel::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv, int stdoutFd,
                           const std::string& stderrPath)
{
    // The arrays below hold only pointers into argv and env, so both must live until the spawn
    // call has returned.
    const std::vector<std::string> env = EnvironmentWith(extraEnv);
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on descriptor 1 does not carry the close-on-exec flag, so a pipe opened with that
    // flag still reaches the child as its stdout.
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The pid is unspecified after a failed spawn; -1 makes the other methods treat the child as
    // never started.
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    // A reaped pid may already belong to another process, so it is not signalled. Waiting after
    // the kill leaves no zombie.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::Signal(int sig)
{
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, sig);
}

bool ChildProcess::WaitFor(std::chrono::milliseconds limit, int* status)
{
    if (pid_ <= 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int st = 0;
        // Polls without blocking. The time is checked only after this, so a limit of 0 still takes
        // one look, which the Desktop constructor relies on.
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            if (status)
                *status = st;
            return true;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

Desktop::Desktop(const std::string& executable, const std::string& helpFile)
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool"})
        if (!OnPath(tool)) {
            problem_ = std::string(tool) + " is not installed (scripts/bootstrap installs it)";
            return;
        }
    // An array, because mkdtemp writes the final name over the X's.
    char pattern[] = "/tmp/karvel-e2e-XXXXXX";
    if (!::mkdtemp(pattern)) {
        problem_ = "no temporary folder";
        return;
    }
    root_ = pattern;
    fs::create_directories(ProgramFolder());
    fs::create_directories(ConfigFolder());
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    fs::copy_file(executable, ProgramFolder() / "karvel");
    fs::copy_file(helpFile, ProgramFolder() / "KRV36.HLP");

    // Xvfb picks a free display itself and writes its number once it
    // accepts clients, so desktops can run side by side.
    int fds[2];
    // A plain pipe, without close-on-exec, because Xvfb inherits the write end under the number
    // given to -displayfd.
    if (::pipe(fds) != 0) {
        problem_ = "no pipe";
        return;
    }
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, -1, (root_ / "xvfb.log").string());
    ::close(fds[1]);
    std::string number;
    char c;
    // Blocks until the line is complete: "99\n" would give display ":99". The parent's write end
    // is closed by now, so an Xvfb that dies before writing ends the loop with an empty number.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (!server_->Started() || number.empty()) {
        problem_ = "Xvfb did not start: " + ReadLog(root_ / "xvfb.log");
        return;
    }
    display_ = ":" + number;
    // The window manager is there once it answers for the desktop. On a
    // loaded machine it has been seen not to come within half a minute; a
    // start that ends or stays silent for 20 s is given up and made again,
    // and the test fails only when three starts did not come.
    std::string failedStarts;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const fs::path log = root_ / ("openbox-" + std::to_string(attempt) + ".log");
        windowManager_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"openbox"}, std::vector<std::string>{"DISPLAY=" + display_},
            -1, log.string());
        const auto end = std::chrono::steady_clock::now() + 20s;
        int status = 0;
        bool ended = false;
        // Ends with ended set and the status kept for the message when openbox exits, or with
        // ended false once the 20 s are over.
        while (!(ended = windowManager_->WaitFor(0ms, &status)) &&
               std::chrono::steady_clock::now() < end) {
            if (Run({"xdotool", "get_desktop"}, 2s))
                return;
            std::this_thread::sleep_for(20ms);
        }
        failedStarts +=
            "; start " + std::to_string(attempt) + " " +
            (!ended              ? std::string("did not answer")
             : WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                 : "ended by signal " + std::to_string(WTERMSIG(status))) +
            " (" + ReadLog(log) + ")";
    }
    problem_ = "openbox did not start" + failedStarts;
}

Desktop::~Desktop()
{
    // Asked to end first, so that the X server removes its socket and lock.
    for (ChildProcess* child : {windowManager_.get(), server_.get()})
        if (child) {
            child->Signal(SIGTERM);
            child->WaitFor(2s);
        }
    // Kills whatever outlasted its two seconds, before the folder holding the logs goes.
    windowManager_.reset();
    server_.reset();
    if (!root_.empty()) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

std::unique_ptr<ChildProcess> Desktop::StartProgram(const std::vector<std::string>& extraEnv) const
{
    return StartProgramLoggingTo(Log(), extraEnv);
}

void Desktop::KillDisplay()
{
    if (server_) {
        // SIGKILL gives the server no chance to clean up; the wait lets it be gone before the
        // caller goes on.
        server_->Signal(SIGKILL);
        server_->WaitFor(10s);
    }
}

std::unique_ptr<ChildProcess>
Desktop::StartProgramLoggingTo(const fs::path& log, const std::vector<std::string>& extraEnv) const
{
    // Settings and runtime files are directed into the temporary folder, away from the user's own.
    std::vector<std::string> env{
        "DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + ConfigFolder().string(),
        "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(), "LC_ALL=C.UTF-8"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // Does not wait for the program; destroying the returned object kills it if it still runs.
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{(ProgramFolder() / "karvel").string()}, env, -1, log.string());
}

bool Desktop::Run(const std::vector<std::string>& argv, std::chrono::milliseconds limit) const
{
    ChildProcess child(argv, {"DISPLAY=" + display_});
    int status = 0;
    if (!child.WaitFor(limit, &status))
        return false; // killed by the destructor
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Desktop::Output(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                            const std::vector<std::string>& extraEnv) const
{
    std::vector<std::string> env{"DISPLAY=" + display_};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    int fds[2];
    // Close-on-exec keeps the original ends out of the child, which holds only its copy on
    // descriptor 1.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::string out;
    {
        ChildProcess child(argv, env, fds[1]);
        ::close(fds[1]);
        char buf[4096];
        ssize_t n;
        // Emptying the pipe before waiting keeps a child with much output from blocking on a full
        // pipe. The loop ends when the last copy of the write end is closed.
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        // The exit status is not looked at: what was written is returned even from a command that
        // failed.
        child.WaitFor(limit);
    }
    ::close(fds[0]);
    return out;
}

} // namespace karvel::test
