/*
 * Reads a regular file through one descriptor, held from the constructor until Close or the
 * destructor. Read advances the descriptor's position, which Rewind and Seek set, while ReadAt
 * passes its own offset and leaves that position alone. Both loop over short reads, so a count
 * below the requested size means the end of the file or an error met after some bytes.
 */
#include "store/FileReader.h"

#include "store/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvel {

FileReader::FileReader(const std::string& path)
{
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer; it has
    // no effect on a regular file.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throw FileErrorFromErrno(errno);
    struct stat st
    {
    };
    // The destructor does not run when a constructor throws, so the failures below close the
    // descriptor themselves; errno is saved first because close may overwrite it.
    if (::fstat(fd_, &st) != 0) {
        int e = errno;
        ::close(fd_);
        throw FileErrorFromErrno(e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw FileErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    }
    size_ = st.st_size;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

FileReader::~FileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t FileReader::Read(void* buffer, std::size_t size)
{
    if (pendingError_ != 0) {
        int e = pendingError_;
        pendingError_ = 0;
        throw FileErrorFromErrno(e);
    }
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd_, p + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (got == 0)
                throw FileErrorFromErrno(errno);
            // If 100 bytes arrive before the error, this call returns 100 and the next Read
            // throws.
            pendingError_ = errno;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t FileReader::ReadAt(void* buffer, std::size_t size, long long offset) const
{
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd_, p + got, size - got, static_cast<off_t>(offset) + got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (got == 0)
                throw FileErrorFromErrno(errno);
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void FileReader::Rewind()
{
    Seek(0);
}

void FileReader::Seek(long long offset)
{
    // An error kept by Read belongs to the old position and would otherwise be thrown by the first
    // Read at the new one.
    pendingError_ = 0;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset))
        throw FileErrorFromErrno(errno);
}

void FileReader::Close()
{
    int fd = fd_;
    // Cleared before closing so that the destructor does not close the same number again, even
    // when close fails.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0)
        throw FileErrorFromErrno(errno);
}

} // namespace karvel
