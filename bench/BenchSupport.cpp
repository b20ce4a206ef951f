/*
 * Runs other programs without a shell, reads and writes files through bare system calls and takes
 * measurements of time, memory and CPU use. Run and Child both start programs through Spawn, which
 * builds the environment and redirects the standard streams; Run blocks until the end, while Child
 * keeps the pid so that it can be signalled, polled and finally reaped. VirtualDisplay builds on
 * Child and learns its display name through a pipe. The file helpers end the process through Die
 * when a system call fails, whereas the process helpers report failure in their results.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace karvel::bench {
namespace {

constexpr std::size_t Block = 1 << 20;

// O_CLOEXEC keeps these descriptors out of programs started later. The mode 0644 counts only when
// flags contain O_CREAT.
int OpenOrDie(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        Die("open " + path);
    return fd;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& kv : extra) {
        // The key keeps its '=', so "HOME=/x" replaces "HOME=..." but leaves "HOMEDIR=..." alone.
        // An entry must contain '=': without it npos + 1 wraps to 0 and the empty key matches the
        // whole environment.
        const std::string key = kv.substr(0, kv.find('=') + 1);
        std::erase_if(env, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
        env.push_back(kv);
    }
    return env;
}

// Returns the pid, or -1 when the program could not be started. launch.argv must not be empty, as
// args[0] names the program.
pid_t Spawn(const Launch& launch, int extraFd = -1, int extraFdTarget = -1)
{
    std::vector<std::string> env = Environment(launch.env);
    std::vector<char*> args, envp;
    // args and envp only borrow the characters of launch.argv and env, so neither may change
    // before the spawn call.
    for (const std::string& a : launch.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 0, launch.input.empty() ? "/dev/null" : launch.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1,
                                     launch.output.empty() ? "/dev/null" : launch.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2,
                                     launch.errors.empty() ? "/dev/null" : launch.errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added, so this comes after descriptors 0 to 2 are
    // set. The copy made by dup2 lacks the close-on-exec flag and so survives into the new
    // program, even when extraFd itself has it.
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, extraFdTarget);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

long long StatusField(pid_t pid, const char* field)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long long kb = -1;
    const std::size_t n = std::strlen(field);
    // The colon check stops a field from matching a longer name that begins the same way. The
    // kernel gives these sizes in kB: "VmRSS: 2048 kB" yields 2048 * 1024 = 2097152 bytes. A
    // missing field leaves kb at -1.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::atoll(line + n + 1);
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

} // namespace

ScratchFolder::ScratchFolder(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data()))
        Die("mkdtemp");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // The overload with an error code reports failure without throwing a filesystem error, which
    // must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // With {1, 2, 3, 4} this is (values[1] + values[2]) / 2 = 2.5; with {1, 3, 5} it is values[1]
    // = 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<int> ParseCounts(const std::string& text)
{
    std::vector<int> counts;
    std::stringstream in(text);
    std::string item;
    // Items go through atoi, so "12x" counts as 12 and a word without leading digits as 0.
    while (std::getline(in, item, ','))
        if (!item.empty())
            counts.push_back(std::atoi(item.c_str()));
    return counts;
}

// The message ends with the text for the current errno, so call this before anything else can
// change it. std::exit does not unwind the stack: destructors of the callers' local objects do not
// run.
void Die(const std::string& what)
{
    std::fprintf(stderr, "benchmark: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::size_t ReadInBlocks(const std::string& path)
{
    std::vector<char> buffer(Block);
    const int fd = OpenOrDie(path, O_RDONLY);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0)
            Die("read " + path);
        // Only 0 means the end of the file; a short read simply goes round again.
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

std::size_t ReadFreshOnAllCores(const std::string& path)
{
    const int fd = OpenOrDie(path, O_RDONLY);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        Die("fstat " + path);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    // Rounded up so that the slices cover the whole file. With 10 bytes and 4 threads a slice is
    // 3, giving 0-3, 3-6, 6-9 and 9-10. When slices run out early, the min calls below give the
    // remaining threads a length of 0.
    const std::size_t slice = (size + threads - 1) / threads;
    std::vector<std::size_t> got(threads);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread writes only its
        // own got[t], so no lock is needed, and pread leaves the shared file offset alone, so one
        // descriptor serves them all.
        readers.emplace_back([&, t] {
            const std::size_t begin = std::min(size, t * slice);
            const std::size_t length = std::min(size, begin + slice) - begin;
            // A plain new[] leaves the bytes uninitialised; std::make_unique<char[]> would zero
            // them first and add that work to the measured time.
            std::unique_ptr<char[]> data(new char[length + 1]);
            std::size_t done = 0;
            while (done < length) {
                const ssize_t n = ::pread(fd, data.get() + done, std::min(Block, length - done),
                                          static_cast<off_t>(begin + done));
                // An error or an early end of file only leaves done short here; the sum after the
                // joins detects it.
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            got[t] = done;
        });
    }
    for (std::thread& r : readers)
        r.join();
    ::close(fd);
    std::size_t total = 0;
    for (std::size_t n : got)
        total += n;
    if (total != size)
        Die("read " + path);
    return total;
}

std::size_t ReadWhole(const std::string& path)
{
    const int fd = OpenOrDie(path, O_RDONLY);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        Die("fstat " + path);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // The spare byte lets the loop see the end of the file. For a size of 3, the first read may
    // return 3, and the next still asks for 1 byte and gets 0. If the file has grown, total
    // reaches 4 and the loop stops before it would ask for 0 bytes.
    std::unique_ptr<char[]> data(new char[size + 1]);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, data.get() + total, std::min(Block, size + 1 - total));
        if (n < 0)
            Die("read " + path);
        total += static_cast<std::size_t>(n);
        if (n == 0 || total > size)
            break;
    }
    ::close(fd);
    return total;
}

std::string Slurp(const std::string& path)
{
    // Called without an error code, file_size throws for a missing file, so that case never
    // reaches OpenOrDie.
    std::string bytes(std::filesystem::file_size(path), '\0');
    const int fd = OpenOrDie(path, O_RDONLY);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            Die("read " + path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

void WriteAndSync(const std::string& path, const std::string& bytes)
{
    const int fd = OpenOrDie(path, O_WRONLY | O_CREAT | O_TRUNC);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, std::min(Block, bytes.size() - done));
        if (n <= 0)
            Die("write " + path);
        done += static_cast<std::size_t>(n);
    }
    // fsync returns once the kernel has passed the data to the storage device, so a caller timing
    // this function measures more than a copy into the page cache.
    if (::fsync(fd) != 0)
        Die("fsync " + path);
    ::close(fd);
}

long long ResidentBytes()
{
    return StatusField(::getpid(), "VmRSS");
}

long long PeakResidentBytes(pid_t pid)
{
    return StatusField(pid, "VmHWM");
}

long long CpuTicks(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // The fields after the command name, which may hold blanks and brackets.
    const char* p = std::strrchr(text, ')');
    if (!p)
        return -1;
    unsigned long long utime = 0, stime = 0;
    // p + 2 skips the bracket and the blank to the state letter, field 3. Eleven fields are
    // skipped, which leaves 14 and 15, the user and system ticks. Suppressed items do not count in
    // the result, hence the comparison with 2.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return -1;
    return static_cast<long long>(utime + stime);
}

// A failed start leaves pid_ at -1. The other methods test for this before calling kill, where -1
// would address every process this user may signal.
Child::Child(const Launch& launch, int passFd, int asFd) : pid_(Spawn(launch, passFd, asFd)) {}

Child::~Child()
{
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    // SIGKILL cannot be caught, which lets the waitpid after it block without a limit.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void Child::Signal(int sig)
{
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, sig);
}

// Polls before checking the deadline, so a limit of 0 still makes one check. False also covers a
// child that never started or was already reaped; status is written only on true.
bool Child::Wait(std::chrono::milliseconds limit, int* status)
{
    if (pid_ <= 0 || reaped_)
        return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int st = 0;
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            if (status)
                *status = st;
            return true;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool Run(const Launch& launch, double* seconds, int okStatus)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(launch);
    if (pid <= 0)
        return false;
    int status = 0;
    // Blocks instead of polling as Child::Wait does, so no sleep interval is added to the measured
    // time. A signal handled here only interrupts the wait, which is then resumed.
    while (::waitpid(pid, &status, 0) != pid)
        if (errno != EINTR)
            return false;
    if (seconds)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A program killed by a signal counts as failed. With okStatus 1, grep's exit status 1 for no
    // match passes and 2 for an error does not.
    return WIFEXITED(status) && WEXITSTATUS(status) <= okStatus;
}

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string all = path;
    // For "/bin:/usr/bin" the first pass takes "/bin" and sets from to 5; the second takes
    // "/usr/bin" and sets it to 14, past the size of 13, which ends the loop. Empty entries are
    // skipped.
    for (std::size_t from = 0; from <= all.size();) {
        std::size_t colon = all.find(':', from);
        if (colon == std::string::npos)
            colon = all.size();
        const std::string dir = all.substr(from, colon - from);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        from = colon + 1;
    }
    return false;
}

VirtualDisplay::VirtualDisplay()
{
    if (!OnPath("Xvfb"))
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Xvfb picks a free display itself and writes its number to fd 3.
    Launch launch{{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  {},
                  "",
                  "",
                  ""};
    // The parent closes its write end right after this, so that a server which exits early shows
    // up as end of file on the pipe.
    server_ = std::make_unique<Child>(launch, fds[1], 3);
    ::close(fds[1]);
    if (!server_->Started()) {
        ::close(fds[0]);
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The ten seconds apply to each wait for a byte, not to the whole number. "99" and a newline
    // give the name ":99"; with no digits name_ stays empty and Ok() is false.
    while (::poll(&p, 1, 10000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty())
        name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    // This runs before server_ is destroyed, giving the server up to five seconds to end on
    // SIGTERM. If it does not, Child's destructor kills it.
    if (server_ && server_->Started()) {
        server_->Signal(SIGTERM);
        server_->Wait(std::chrono::seconds(5));
    }
}

} // namespace karvel::bench
