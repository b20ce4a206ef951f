#include "store/FileFingerprint.h"

#include "store/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace karvel {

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
    print.Exists = true;
    print.Size = st.st_size;
    print.Modified = st.st_mtim;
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
    return print;
}

bool ChangedSince(const FileFingerprint& before, const FileFingerprint& now)
{
    if (!before.Taken || !now.Exists)
        return false;
    if (!before.Exists)
        return true;
    return now.Size != before.Size || now.Digest != before.Digest;
}

} // namespace karvel
