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

void SyncFolderOf(const std::string& path)
{
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

// Links in the folders above need no following: rename and open follow them.
std::string FileBehindLinks(const std::string& name)
{
    std::string path = name;
    for (int hop = 0; hop < 40; ++hop) {
        char text[4096];
        const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
        if (n <= 0)
            return path; // not a link (or nothing there): the file itself
        if (static_cast<std::size_t>(n) == sizeof text)
            throw FileErrorFromErrno(ENAMETOOLONG);
        const std::string link(text, static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    throw FileErrorFromErrno(ELOOP);
}

AtomicFileWriter::AtomicFileWriter(const std::string& path, FileAccess access)
    : target_(FileBehindLinks(path))
{
    // The target must be something we may replace: a folder or a device in its
    // place is refused before anything is written.
    struct stat st
    {
    };
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        throw FileErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : EACCES);

    const bool ownerOnly = access == FileAccess::OwnerOnly;
    mode_ = ownerOnly ? 0600 : 0664;
    if (exists) {
        // Renaming over a file needs only the folder's permission. A file
        // the user may not write - made read-only to protect it, or someone
        // else's - must stay, as it would with a direct write.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            throw FileErrorFromErrno(errno);
        // The old file's permissions, less the write of those who must not.
        mode_ = st.st_mode & (ownerOnly ? 0755 : 0775);
        inPlace_ = st.st_nlink > 1;
    }

    // A new name beside the target, created by open() itself so that the
    // system applies the user's umask (or the folder's default ACL) to a new
    // file: reading the umask means setting it for a moment, which would
    // change the mode of a file that another thread creates at the same time.
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        std::string tmp = target_ + ".";
        for (int i = 0; i < 6; ++i)
            tmp += letters[random() % (sizeof letters - 1)];
        fd_ = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
        if (fd_ >= 0)
            tempPath_ = tmp;
        else if (errno != EEXIST || attempt >= 100)
            throw FileErrorFromErrno(errno);
    }
    // A file that existed keeps exactly its mode, whatever the umask is now.
    if (exists && ::fchmod(fd_, mode_) != 0) {
        const int error = errno;
        Discard();
        throw FileErrorFromErrno(error);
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
        written_ += static_cast<std::size_t>(n);
    }
    // Start the disk writes of a large file while the rest is still being
    // produced, so that the sync in Commit has less left to wait for. Only
    // the bytes written since the last start are named: a call for the whole
    // file looks at all of it again, which grows with the file. Only a hint:
    // errors surface in that sync.
    if (unsynced_ >= WritebackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(written_ - unsynced_),
                          static_cast<off_t>(unsynced_), SYNC_FILE_RANGE_WRITE);
        unsynced_ = 0;
    }
}

void AtomicFileWriter::Commit()
{
    Flush();
    if (::fsync(fd_) != 0)
        throw FileErrorFromErrno(errno);
    if (inPlace_) {
        CopyIntoTarget();
        return;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw FileErrorFromErrno(errno);
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
        throw FileErrorFromErrno(errno);
    committed_ = true;
    SyncFolderOf(target_); // make the rename itself durable
}

// The target has other names that a rename would leave with the old content.
// The complete new content is on disk in the temporary file by now; should
// the copy into the target fail or be cut short, that file stays, so that
// nothing is lost.
void AtomicFileWriter::CopyIntoTarget()
{
    const int out = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (out < 0)
        throw FileErrorFromErrno(errno);
    int target = out;
    auto fail = [&](int error) {
        if (target >= 0)
            ::close(target);
        ::close(fd_);
        fd_ = -1;
        tempPath_.clear(); // kept: the target may hold part of it now
        return FileErrorFromErrno(error);
    };
    std::string block(WriteStep, '\0');
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd_, block.data(), block.size(), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw fail(errno);
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = ::pwrite(out, block.data() + done,
                                       static_cast<std::size_t>(got - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw fail(n < 0 ? errno : ENOSPC);
            done += n;
        }
        offset += got;
    }
    if (::ftruncate(out, offset) != 0 || ::fsync(out) != 0)
        throw fail(errno);
    // Others' write is taken away as a new file would not have it; the file
    // may belong to someone else, who keeps the say over its mode.
    struct stat st
    {
    };
    if (::fstat(out, &st) == 0 && (st.st_mode & 07777) != mode_ && st.st_uid == ::geteuid())
        ::fchmod(out, mode_);
    target = -1;
    if (::close(out) != 0)
        throw fail(errno);
    committed_ = true;
    Discard();
    SyncFolderOf(tempPath_);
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
