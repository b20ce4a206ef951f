/*
 * Keeps up to four scratch files per process, each truncated and refilled on request, and aborts
 * the process on failure.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace karvel::fuzz {

const std::string& WriteScratchFile(const std::uint8_t* data, std::size_t size, int slot)
{
    static std::string paths[4];
    // The mask keeps the index within the array: slot 5 shares slot 1's file.
    std::string& path = paths[slot & 3];
    if (path.empty()) {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/karvel-fuzz-" +
               std::to_string(getpid()) + "-" + std::to_string(slot & 3);
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        Fail("cannot write the scratch file");
    std::size_t done = 0;
    // A write may take only part of the bytes; size 0 skips the loop, so data may then be null.
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            Fail("cannot write the scratch file");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
}

} // namespace karvel::fuzz
