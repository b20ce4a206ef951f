#pragma once
// The real program on a desktop of its own: Xvfb on a display it picks
// itself, openbox as window manager, a fresh program folder holding a copy of
// the executable and the help file, and a fresh configuration folder. Child
// processes are started without a shell and ended by their own process id.
#include "support/Programs.h"
#include "support/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace karvel::test {

class ChildProcess
{
public:
    // `extraEnv` entries ("NAME=value") replace the same names of this
    // process's environment. stdout goes to `stdoutFd` when given, stderr to
    // the file `stderrPath`.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 int stdoutFd = -1, const std::string& stderrPath = "/dev/null");
    // Kills a child still running and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int sig);
    // True when the process ended within the time; its wait status in `status`.
    bool WaitFor(std::chrono::milliseconds limit, int* status = nullptr);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

class Desktop
{
public:
    // Starts the display and the window manager and lays out the folders;
    // Ok() tells whether that worked, Problem() why not.
    Desktop(const std::string& executable, const std::string& helpFile);
    ~Desktop();

    bool Ok() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path ProgramFolder() const { return root_ / "program"; }
    std::filesystem::path ConfigFolder() const { return root_ / "config"; }
    std::filesystem::path Log() const { return root_ / "karvel.log"; }
    const std::string& Display() const { return display_; }

    // The program, with its stderr in Log(); `extraEnv` entries ("NAME=value")
    // are added to or replace its environment.
    std::unique_ptr<ChildProcess> StartProgram(const std::vector<std::string>& extraEnv = {}) const;
    // The program again, its stderr in `log` (a second copy beside the first).
    std::unique_ptr<ChildProcess>
    StartProgramLoggingTo(const std::filesystem::path& log,
                          const std::vector<std::string>& extraEnv = {}) const;
    // Kills the X server under the programs on it, as when the display is
    // lost; the desktop is unusable afterwards.
    void KillDisplay();
    // Runs a short command on the display; true when it ended with status 0
    // within the time.
    bool Run(const std::vector<std::string>& argv, std::chrono::milliseconds limit) const;
    // What a short command on the display writes to stdout; it is given
    // `limit` to end after closing its output.
    // `extraEnv` entries ("NAME=value") are added to its environment.
    std::string Output(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                       const std::vector<std::string>& extraEnv = {}) const;

private:
    std::filesystem::path root_;
    std::string display_;
    std::string problem_;
    std::unique_ptr<ChildProcess> server_, windowManager_;
};

} // namespace karvel::test
