/*
 * Starts other programs directly with fork and execve, without a shell, so arguments need no
 * quoting. StartProgram and RunProgram look up a bare name on PATH, build the argument and
 * environment arrays before the fork and hand them to Spawn. StartProgram leaves the child running
 * and its caller to wait for it, while RunProgram feeds it input, collects its output until that
 * closes or the time is up, and reaps it.
 */
#include "Programs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace karvel::test {

namespace {

// argv and environment as exec wants them, made before fork so that the
// child only makes system calls.
struct ExecArguments
{
    // The pointers in argv and envp lead into these strings, so the strings must stay unchanged
    // for as long as the pointers are used; a copied struct would still point into its source.
    std::vector<std::string> argStrings, envStrings;
    std::vector<char*> argv, envp;

    ExecArguments(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
        : argStrings(args), envStrings(EnvironmentWith(extraEnv))
    {
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

// Starts `args[0]` (a full path) with stdin from `inFd` (/dev/null when -1)
// and stdout and stderr into `outFd`. The child is killed when the thread
// that started it ends, so a crashed test leaves no server behind.
pid_t Spawn(const ExecArguments& exec, int outFd, int inFd = -1)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl took effect, the signal will not come any more. The child
    // then has another parent than the pid noted before the fork, and ends itself.
    if (::getppid() != parent)
        ::_exit(127);
    ::dup2(inFd >= 0 ? inFd : ::open("/dev/null", O_RDONLY), 0);
    ::dup2(outFd, 1);
    ::dup2(outFd, 2);
    ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    ::_exit(127);
}

} // namespace

pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   int outFd, int inFd)
{
    if (argv.empty())
        return -1;
    std::vector<std::string> args = argv;
    if (args[0].find('/') == std::string::npos)
        args[0] = FindProgram(args[0]);
    if (args[0].empty())
        return -1;
    return Spawn(ExecArguments(args, extraEnv), outFd, inFd);
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& kv : extraEnv) {
        // The key keeps its =, so HOME=/x replaces HOME=/root but leaves HOMEDIR=/y alone.
        const std::string key = kv.substr(0, kv.find('=') + 1);
        std::erase_if(env, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
        env.push_back(kv);
    }
    return env;
}

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string p = path ? path : "";
    std::size_t start = 0;
    // Empty entries are passed over: in /bin::/usr/bin the second one starts and ends at 5. The
    // last entry has no colon, so its end is the size of the string and the next start lies beyond
    // that, which ends the loop.
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        if (end > start) {
            const std::string candidate = p.substr(start, end - start) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return "";
}

bool OnPath(const std::string& program)
{
    return !FindProgram(program).empty();
}

int RunProgram(const std::vector<std::string>& argv, std::string& output,
               std::chrono::milliseconds limit, const std::vector<std::string>& extraEnv,
               const std::string& input)
{
    output.clear();
    if (argv.empty())
        return -1;
    std::vector<std::string> args = argv;
    if (args[0].find('/') == std::string::npos) {
        args[0] = FindProgram(args[0]);
        if (args[0].empty()) {
            output = argv[0] + " is not installed";
            return -1;
        }
    }
    const ExecArguments exec(args, extraEnv);
    int fds[2];
    // Close-on-exec keeps the program from holding the pipe's other ends. The copies Spawn makes
    // with dup2 do not carry the flag and stay open as 0, 1 and 2.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // The input is short (a password): it fits the pipe before the child reads.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return -1;
    // The parent closes its copies of the child's ends right after this: with fds[1] still open
    // here, read would not see the end of the output.
    const pid_t pid = Spawn(exec, fds[1], in[0]);
    ::close(fds[1]);
    ::close(in[0]);
    if (!input.empty()) {
        // A child that ends without reading must not end the test with
        // SIGPIPE: the signal is held back for the write and then dropped.
        sigset_t pipeSignal, previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        const bool written =
            ::write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
        if (!written) {
            // A failed write may have left SIGPIPE pending for this thread. It is taken with a
            // zero wait before the old mask comes back, as unblocking would deliver it.
            const timespec now{0, 0};
            sigtimedwait(&pipeSignal, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    ::close(in[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        // Counted anew in each round, so a program that keeps writing cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd watch{fds[0], POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        output += "\n(killed after " + std::to_string(limit.count()) + " ms)";
        return -1;
    }
    // A program ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace karvel::test
