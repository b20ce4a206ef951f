/*
 * Works out which folder holds the phone book, creates it on request, and finds the help file.
 * RunningProgramFolder and UserDataFolder supply the candidates; PhonebookFolderFor asks the
 * system about them and leaves the decision to ChoosePhonebookFolder, which looks only at its
 * arguments. Choosing a folder does not create it, so MakePhonebookFolder must succeed before a
 * file can be written into one that is missing.
 */
#include "store/PhonebookFolder.h"

#include "store/FileError.h"
#include "store/HomeFolder.h"
#include "store/InstallFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace karvel {
namespace {

// The folder as the system resolves it (links, "..", a doubled "/"); the
// text itself when it does not exist.
std::string Resolved(const std::string& folder)
{
    char buffer[PATH_MAX];
    if (::realpath(folder.c_str(), buffer))
        return buffer;
    return folder;
}

bool Exists(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows links, so a link to a regular file counts, while a folder of that name does
    // not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string WithoutTrailingSlash(std::string folder)
{
    // Stops at one character, so that "/" stays the root instead of becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

InstallFolders BuiltInstallFolders()
{
    return {KARVEL_INSTALL_BINDIR, KARVEL_INSTALL_DATADIR};
}

std::string RunningProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero; the length it returns bounds the string below.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string UserDataFolder()
{
    // A relative XDG_DATA_HOME is not valid and is ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return WithoutTrailingSlash(data) + "/karvel";
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    return WithoutTrailingSlash(home) + "/.local/share/karvel";
}

std::string ChoosePhonebookFolder(const std::string& programFolder, bool runsFromInstalledBin,
                                  bool programFolderWritable, const std::string& userDataFolder)
{
    if ((runsFromInstalledBin || !programFolderWritable) && !userDataFolder.empty())
        return userDataFolder;
    return programFolder;
}

std::string PhonebookFolderFor(const std::string& programFolder, const InstallFolders& install,
                               const std::string& userDataFolder)
{
    const std::string folder = WithoutTrailingSlash(programFolder);
    // Both sides are resolved, so /bin and /usr/bin compare equal where one is a link to the
    // other.
    const bool installed = !install.Bin.empty() && Resolved(folder) == Resolved(install.Bin);
    // Writing a file into a folder needs both write and search permission.
    const bool writable = ::access(folder.c_str(), W_OK | X_OK) == 0;
    return ChoosePhonebookFolder(folder, installed, writable, userDataFolder);
}

void MakePhonebookFolder(const std::string& folder)
{
    // Every missing folder from the top down.
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        // Stops only at the end of a path component: "/a/b" yields "/a" at end 2 and "/a/b" at end
        // 4. Starting at 1 skips the empty text before a leading slash.
        if (end != folder.size() && folder[end] != '/')
            continue;
        const std::string part = folder.substr(0, end);
        struct stat info
        {
        };
        if (::stat(part.c_str(), &info) == 0)
            continue;
        // EEXIST is no failure: another process may have made the folder since the stat above.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw FileErrorFromErrno(errno);
    }
    struct stat info
    {
    };
    // The loop accepts whatever already exists under a name, so a plain file in the folder's place
    // is caught only here. An empty path skips the loop and fails at this stat.
    if (::stat(folder.c_str(), &info) != 0)
        throw FileErrorFromErrno(errno);
    if (!S_ISDIR(info.st_mode))
        throw FileErrorFromErrno(ENOTDIR);
}

std::string FindHelpFile(const std::string& programFolder, const InstallFolders& install)
{
    const std::string folder = WithoutTrailingSlash(programFolder);
    const std::string beside = folder + "/KRV36.HLP";
    for (const std::string& candidate :
         {beside, folder + "/../share/karvel/KRV36.HLP", install.Data + "/KRV36.HLP"})
        if (Exists(candidate))
            return candidate;
    return beside;
}

} // namespace karvel
