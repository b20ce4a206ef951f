/*
 * Finds the temporaries of a target by their names, beside it and beside the file it links to, and
 * removes or keeps each. Both public cleanups run the same pass, Clean, and differ only in whether
 * a complete phone book may be kept. A candidate goes on only as a regular file of the effective
 * user that is not found open in any process. The checks on age and content come after that, and
 * what they do not keep is unlinked.
 */
#include "store/Leftovers.h"

#include "store/KeptVersion.h"
#include "store/PhonebookFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace karvel {
namespace {

constexpr std::size_t TemporarySuffixLength = 6;

using FileId = std::pair<dev_t, ino_t>;

// Every file that a process of this user (or, for root, any process) holds
// open, from the descriptors listed under /proc.
std::set<FileId> OpenFiles()
{
    std::set<FileId> open;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return open;
    while (const dirent* process = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0])))
            continue;
        const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = ::opendir(fdFolder.c_str());
        if (!fds)
            continue; // another user's process, or one that has just ended
        const int folder = ::dirfd(fds);
        while (const dirent* fd = ::readdir(fds)) {
            struct stat st
            {
            };
            // Flag 0 follows the /proc link to the open file itself, so files are matched by
            // device and inode, whatever name they were opened under.
            if (fd->d_name[0] != '.' && ::fstatat(folder, fd->d_name, &st, 0) == 0 &&
                S_ISREG(st.st_mode))
                open.emplace(st.st_dev, st.st_ino);
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return open;
}

// Gives folder and name: "KRV36.KRV" yields "." and "KRV36.KRV", and "/KRV36.KRV" yields "/" and
// "KRV36.KRV".
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The places where temporaries of `target` are made: beside it and, when it
// is a link, beside the file it leads to.
std::vector<std::string> TargetsOf(const std::string& target)
{
    std::vector<std::string> targets{target};
    struct stat st
    {
    };
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        // A link that leads nowhere fails here, which leaves only the place beside the link.
        if (::realpath(target.c_str(), resolved) && target != resolved)
            targets.emplace_back(resolved);
    }
    return targets;
}

// Compares modification times down to the nanosecond; equal times are not newer, so such a
// temporary is not kept.
bool Newer(const struct stat& a, const struct stat& b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

LeftoverCleanup Clean(const std::string& target, bool keepCompletePhonebook)
{
    LeftoverCleanup result;
    std::set<FileId> open;
    // The walk through /proc is long, so it is made once, at the first candidate that needs it,
    // and serves both places.
    bool openListed = false;
    for (const std::string& place : TargetsOf(target)) {
        const auto [folder, name] = SplitPath(place);
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        // Names are gathered first and the folder closed, because removing or renaming entries
        // while readdir runs may disturb the listing.
        std::vector<std::string> candidates;
        while (const dirent* entry = ::readdir(dir))
            if (IsTemporaryName(entry->d_name, name))
                candidates.push_back(folder + "/" + entry->d_name);
        ::closedir(dir);
        for (const std::string& path : candidates) {
            struct stat st
            {
            };
            // lstat does not follow links, so a link with a temporary's name is passed over, as
            // are files of other users when root runs this.
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
                continue;
            if (!openListed) {
                open = OpenFiles();
                openListed = true;
            }
            if (open.count({st.st_dev, st.st_ino}))
                continue; // a save in progress
            struct stat targetStat
            {
            };
            // stat follows a link, so the age compared is that of the phone book itself and not of
            // the link.
            const bool targetExists = ::stat(place.c_str(), &targetStat) == 0;
            if (keepCompletePhonebook && (!targetExists || Newer(st, targetStat)) &&
                IsCompletePhonebook(path)) {
                try {
                    // The name carries the time the temporary was last written, not the time of
                    // this cleanup.
                    const std::string kept = KeptVersionPath(place, st.st_mtim.tv_sec);
                    MoveToKeptVersion(path, kept);
                    result.Kept.push_back(kept);
                } catch (...) {
                    // left where it is; the next start tries again
                }
                // Reached after a failed move too, so a complete phone book never falls through to
                // the unlink below.
                continue;
            }
            if (::unlink(path.c_str()) == 0)
                result.Removed.push_back(path);
        }
    }
    return result;
}

// Where each text field's length byte stands in a record, and its capacity.
constexpr std::pair<int, int> LengthBytes[] = {{1, 40},   {42, 40},  {83, 80},  {164, 20},
                                               {185, 20}, {206, 40}, {247, 120}};

} // namespace

// For "KRV36.KRV" a name must have 9 + 1 + 6 = 16 characters. "KRV36.KRV.aB3dE9" passes with two
// capitals, two small letters and two digits.
bool IsTemporaryName(const std::string& fileName, const std::string& targetName)
{
    if (fileName.size() != targetName.size() + 1 + TemporarySuffixLength ||
        fileName.compare(0, targetName.size(), targetName) != 0 ||
        fileName[targetName.size()] != '.')
        return false;
    int upper = 0, lower = 0, digits = 0;
    for (std::size_t i = targetName.size() + 1; i < fileName.size(); ++i) {
        const auto c = static_cast<unsigned char>(fileName[i]);
        if (!std::isalnum(c))
            return false;
        upper += std::isupper(c) != 0;
        lower += std::islower(c) != 0;
        digits += std::isdigit(c) != 0;
    }
    // A name a person would give a copy ("backup", "BACKUP", "Backup",
    // "202412") is left alone: one random name in some sixty looks like that.
    const int n = static_cast<int>(TemporarySuffixLength);
    // "Backup" has one capital, in front, and five small letters, so it is refused; "Backu1" has
    // only four and passes as random.
    const bool capitalised =
        std::isupper(static_cast<unsigned char>(fileName[targetName.size() + 1])) && upper == 1 &&
        lower == n - 1;
    return upper != n && lower != n && digits != n && !capitalised;
}

LeftoverCleanup CleanPhonebookLeftovers(const std::string& target)
{
    return Clean(target, true);
}

LeftoverCleanup CleanSettingsLeftovers(const std::string& target)
{
    return Clean(target, false);
}

bool IsCompletePhonebook(const std::string& path)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; the check for a regular
    // file below then turns it down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // An empty file also divides evenly by the record size, hence the separate test for a size
    // above zero.
    bool complete = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                    st.st_size % RecordSize == 0;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(RecordSize) * 2048);
    std::size_t filled = 0;
    while (complete) {
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            complete = false;
            break;
        }
        filled += static_cast<std::size_t>(n);
        // A read may end inside a record. Only whole records are checked; the tail moves to the
        // front of the buffer and the next read continues behind it.
        const std::size_t whole = filled - filled % RecordSize;
        // Each offset is the one before plus its capacity and length byte, as in 42 + 40 + 1 = 83.
        // A byte equal to the capacity still fits; one above it ends the scan.
        for (std::size_t at = 0; at < whole && complete; at += RecordSize)
            for (const auto& [offset, capacity] : LengthBytes)
                if (buffer[at + static_cast<std::size_t>(offset)] > capacity)
                    complete = false;
        if (n == 0)
            break;
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
                  buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
        filled -= whole;
    }
    ::close(fd);
    return complete;
}

} // namespace karvel
