#include "store/AtomicFile.h"

#include "store/FileError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace karvel {
namespace {

constexpr std::size_t BufferLimit = 1 << 20;
constexpr std::size_t WritebackStep = 8 << 20;
// The most one write() is given. On this program's test machine (Linux 6.18,
// ext4) writes of several megabytes at once into the page cache took up to
// six times as long as the same bytes in 1 MiB pieces, now and then.
constexpr std::size_t WriteStep = 1 << 20;

std::string FolderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path))
{
    // The target must be something we may replace: a folder or a device in its
    // place is refused before anything is written.
    struct stat st
    {
    };
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw FileErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : EACCES);

    mode_t mode = 0664;
    if (::stat(path_.c_str(), &st) == 0) {
        // Renaming over a file needs only the folder's permission. A file
        // the user may not write - made read-only to protect it, or someone
        // else's - must stay, as it would with a direct write.
        if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0)
            throw FileErrorFromErrno(errno);
        mode = st.st_mode & 0775; // keep the old file's permissions, never world-writable
    }

    // A new name beside the target, created by open() itself so that the
    // system applies the user's umask (or the folder's default ACL): reading
    // the umask means setting it for a moment, which would change the mode
    // of a file that another thread creates at the same time.
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        std::string tmp = path_ + ".";
        for (int i = 0; i < 6; ++i)
            tmp += letters[random() % (sizeof letters - 1)];
        fd_ = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0)
            tempPath_ = tmp;
        else if (errno != EEXIST || attempt >= 100)
            throw FileErrorFromErrno(errno);
    }
    buffer_.reserve(BufferLimit);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (!committed_)
        Discard();
}

void AtomicFileWriter::Write(const void* data, std::size_t size)
{
    if (buffer_.size() + size > BufferLimit)
        Flush();
    if (size >= BufferLimit) {
        WriteAll(static_cast<const char*>(data), size); // large blocks skip the copy
        return;
    }
    buffer_.append(static_cast<const char*>(data), size);
}

void AtomicFileWriter::Flush()
{
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void AtomicFileWriter::WriteAll(const char* p, std::size_t left)
{
    while (left > 0) {
        ssize_t n = ::write(fd_, p, std::min(left, WriteStep));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileErrorFromErrno(errno);
        }
        if (n == 0)
            throw FileErrorFromErrno(ENOSPC);
        p += n;
        left -= static_cast<std::size_t>(n);
        unsynced_ += static_cast<std::size_t>(n);
    }
    // Start the disk writes of a large file while the rest is still being
    // produced, so that the sync in Commit has less left to wait for. Only a
    // hint: errors surface in that sync.
    if (unsynced_ >= WritebackStep) {
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        unsynced_ = 0;
    }
}

void AtomicFileWriter::Commit()
{
    Flush();
    if (::fsync(fd_) != 0)
        throw FileErrorFromErrno(errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw FileErrorFromErrno(errno);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0)
        throw FileErrorFromErrno(errno);
    committed_ = true;
    // Make the rename itself durable.
    int dir = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void AtomicFileWriter::Discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
}

} // namespace karvel
