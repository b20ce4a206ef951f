#pragma once
// Other programs run by the tests: found on PATH, started in the background
// or run to the end with their output, never through a shell.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace karvel::test {

// Starts a program (no shell; `argv[0]` a name on PATH or a path) in the
// background with `extraEnv` added to the environment, its stdout and stderr
// into `outFd` and its stdin from `inFd` (/dev/null when -1). It is killed
// when the calling thread ends, so that a test that dies leaves nothing
// running. -1 when it could not be started.
pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   int outFd, int inFd = -1);

// The program's full path when it is on PATH, else empty.
std::string FindProgram(const std::string& name);
bool OnPath(const std::string& program);

// This process's environment with `extraEnv` ("NAME=value") added, each
// replacing a variable of its name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extraEnv);

// Runs a program (no shell) with `extraEnv` ("NAME=value") added to the
// environment and `input` (a few bytes) on its stdin, and waits at most
// `limit`; its stdout and stderr together in `output`. Returns its exit
// status, or -1 when it could not be run or was killed for taking too long.
int RunProgram(const std::vector<std::string>& argv, std::string& output,
               std::chrono::milliseconds limit = std::chrono::seconds(60),
               const std::vector<std::string>& extraEnv = {}, const std::string& input = "");

} // namespace karvel::test
