/*
 * Finds a free dated name beside a file and puts a version there, by copying or by moving. The
 * name is found free but not reserved, so both ways still refuse a target that has appeared since:
 * the copy through O_EXCL, the move through a rename or hard link that never replaces.
 */
#include "store/KeptVersion.h"

#include "store/FileError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace karvel {
namespace {

struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        // A write may take only part: of 100 bytes with 60 taken, the next round offers the
        // remaining 40.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileErrorFromErrno(errno);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

std::string KeptVersionPath(const std::string& path, std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + "." + stamp;
    std::string candidate = base;
    struct stat st
    {
    };
    // With lstat even a link that leads nowhere counts as a taken name.
    for (int n = 2; ::lstat(candidate.c_str(), &st) == 0; ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

void CopyToKeptVersion(const std::string& from, const std::string& to)
{
    Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        throw FileErrorFromErrno(errno);
    Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        throw FileErrorFromErrno(errno);
    // From here on `to` is a file this call made, so the handler may remove it; a failed open
    // above leaves an existing one alone.
    try {
        std::vector<unsigned char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw FileErrorFromErrno(errno);
            if (n == 0)
                break;
            WriteAll(out.fd, buffer.data(), static_cast<std::size_t>(n));
        }
        if (::fsync(out.fd) != 0)
            throw FileErrorFromErrno(errno);
        const int fd = out.fd;
        // Cleared before the close, so that the destructor does not close the number a second time
        // if the close fails and throws.
        out.fd = -1;
        if (::close(fd) != 0)
            throw FileErrorFromErrno(errno);
    } catch (...) {
        ::unlink(to.c_str());
        throw;
    }
}

void MoveToKeptVersion(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // These two errors mean that the rename flag is not supported; others, such as EEXIST, go to
    // the caller.
    if (errno != EINVAL && errno != ENOSYS)
        throw FileErrorFromErrno(errno);
    // A file system without the no-replace rename: a hard link never replaces.
    if (::link(from.c_str(), to.c_str()) != 0)
        throw FileErrorFromErrno(errno);
    ::unlink(from.c_str());
}

} // namespace karvel
