#pragma once
// What every benchmark needs: a scratch folder, timing with medians, the
// plain system-call references, and other programs run without a shell.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace karvel::bench {

// A new folder under $TMPDIR (else /tmp), removed with everything in it.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix = "karvel-bench");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Wall-clock seconds of one call.
double Seconds(const std::function<void()>& work);
double Median(std::vector<double> values);

// "100000,1000000" as numbers; empty items are skipped.
std::vector<int> ParseCounts(const std::string& text);

[[noreturn]] void Die(const std::string& what);

// Plain read() of a whole file in blocks of a mebibyte into one small buffer:
// the least any reader of the file must do. Returns the bytes read.
std::size_t ReadInBlocks(const std::string& path);
// Plain read() of a whole file into fresh memory of the file's size.
std::size_t ReadWhole(const std::string& path);
// Plain pread() of a whole file on every core at once, each thread its own
// slice into memory it allocates fresh for this read: the least a reader
// that keeps the whole file in memory can do. Returns the bytes read.
std::size_t ReadFreshOnAllCores(const std::string& path);
// The file's bytes.
std::string Slurp(const std::string& path);
// Plain write() of the bytes in blocks of a mebibyte, truncating the file,
// then fsync(); the least a writer that keeps its data safe must do.
void WriteAndSync(const std::string& path, const std::string& bytes);

// Resident memory of this process now and at its peak, in bytes.
long long ResidentBytes();
// VmHWM of a process, in bytes (-1 when unknown).
long long PeakResidentBytes(pid_t pid);
// User plus system CPU ticks a process has used (-1 when unknown).
long long CpuTicks(pid_t pid);

// A program started without a shell. `env` entries ("NAME=value") replace
// the same names of this process's environment. Standard input comes from
// `input` (else /dev/null), standard output goes to `output` (else
// /dev/null), standard error to `errors` (else /dev/null).
struct Launch
{
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string input, output, errors;
};

class Child
{
public:
    // `passFd`, when given, is handed to the child as its descriptor `asFd`.
    explicit Child(const Launch& launch, int passFd = -1, int asFd = -1);
    ~Child(); // kills and reaps a child still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int sig);
    // Waits at most `limit`; true when it ended, its wait status in `status`.
    bool Wait(std::chrono::milliseconds limit, int* status = nullptr);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Runs a program to its end; true when it exited with a status in
// [0, okStatus]. Its wall-clock seconds in `seconds` when given.
bool Run(const Launch& launch, double* seconds = nullptr, int okStatus = 0);

// True when a program of that name is on PATH.
bool OnPath(const std::string& program);

// A virtual X display of its own (Xvfb), for as long as the object lives.
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay(); // ends the server, which removes its lock and socket
    bool Ok() const { return !name_.empty(); }
    // ":N"
    const std::string& Name() const { return name_; }

private:
    std::unique_ptr<Child> server_;
    std::string name_;
};

} // namespace karvel::bench
