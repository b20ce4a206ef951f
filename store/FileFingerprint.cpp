/*
 * Records what a file looked like and decides whether its content has changed since.
 * StatFingerprint fills in only size, times and identity, while TakeFingerprint also reads the
 * bytes into a digest. ChangedSince compares the cheap values first and needs the digests only
 * when the sizes match but the times or identity differ.
 */
#include "store/FileFingerprint.h"

#include "store/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace karvel {
namespace {

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void TakeState(const struct stat& st, FileFingerprint& print)
{
    print.Exists = true;
    print.Size = st.st_size;
    print.Modified = st.st_mtim;
    print.Changed = st.st_ctim;
    print.Device = st.st_dev;
    print.Inode = st.st_ino;
}

} // namespace

FileFingerprint StatFingerprint(const std::string& path)
{
    FileFingerprint print;
    print.Taken = true;
    struct stat st
    {
    };
    // Only ENOENT counts as a missing file; other failures, such as a path component that is no
    // folder, throw.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return print;
        throw FileErrorFromErrno(errno);
    }
    TakeState(st, print);
    return print;
}

FileFingerprint TakeFingerprint(const std::string& path)
{
    FileFingerprint print;
    print.Taken = true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return print;
        throw FileErrorFromErrno(errno);
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        throw FileErrorFromErrno(errno);
    // The state is taken before the bytes are read, so a write during the reading normally leaves
    // a newer time on disk than in the print, and a later comparison sees the difference.
    TakeState(st, print);
    if (!S_ISREG(st.st_mode))
        return print; // nothing a save could replace; the save itself refuses it

    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, print.Digest.size());
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileErrorFromErrno(errno);
        if (n == 0)
            break;
        crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(n));
    }
    crypto_generichash_final(&state, print.Digest.data(), print.Digest.size());
    print.Digested = true;
    return print;
}

bool SameState(const FileFingerprint& a, const FileFingerprint& b)
{
    if (a.Exists != b.Exists)
        return false;
    // Two missing files are in the same state, whatever their other fields hold.
    return !a.Exists ||
           (a.Size == b.Size && SameTime(a.Modified, b.Modified) &&
            SameTime(a.Changed, b.Changed) && a.Device == b.Device && a.Inode == b.Inode);
}

bool ChangedSince(const FileFingerprint& before, const FileFingerprint& now)
{
    if (!before.Taken || !now.Exists)
        return false;
    if (!before.Exists)
        return true;
    if (now.Size != before.Size)
        return true;
    // With 100 bytes both times but a new modification time, SameState is false and the digests
    // decide; a print from StatFingerprint has none, so the result is then true.
    if (SameState(before, now))
        return false;
    // Written since, perhaps with the same bytes: the digests tell. Without
    // both digests nothing shows that the bytes are the same.
    return !before.Digested || !now.Digested || now.Digest != before.Digest;
}

} // namespace karvel
