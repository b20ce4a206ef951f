#pragma once
// Where the program keeps its phone book and finds its help file. Beside the
// program when it runs from a folder its user may write that is not the
// folder the install put it in (a build folder, a copy in the home folder);
// otherwise in the user's data folder, $XDG_DATA_HOME/karvel.
#include <string>

namespace karvel {

// The folders the install rules put the program and its shared files in,
// fixed when the program was built.
struct InstallFolders
{
    std::string Bin;  // e.g. /usr/bin
    std::string Data; // e.g. /usr/share/karvel
};
InstallFolders BuiltInstallFolders();

// The folder of the running program file itself (not of a link to it).
std::string RunningProgramFolder();

// $XDG_DATA_HOME/karvel when XDG_DATA_HOME is an absolute path, else
// ~/.local/share/karvel; empty when no home folder is known.
std::string UserDataFolder();

// The decision itself: the user's data folder when the program runs from
// its installed bin folder or from a folder it may not write, else the
// program's folder. No data folder known: the program's folder.
std::string ChoosePhonebookFolder(const std::string& programFolder, bool runsFromInstalledBin,
                                  bool programFolderWritable, const std::string& userDataFolder);

// The same for the running program: compares the folders as the system
// resolves them and asks the system whether the program's folder is writable.
std::string PhonebookFolderFor(const std::string& programFolder, const InstallFolders& install,
                               const std::string& userDataFolder);

// Creates the folder and any missing folder above it, each readable by its
// owner only (0700); an existing folder is left as it is. Throws FileError.
void MakePhonebookFolder(const std::string& folder);

// KRV36.HLP beside the program, else in the install's shared folder seen
// from the program's folder (<bin>/../share/karvel, for an install that was
// moved), else in the one fixed at build time. When none exists, the path
// beside the program, so that the help window names what is missing.
std::string FindHelpFile(const std::string& programFolder, const InstallFolders& install);

} // namespace karvel
