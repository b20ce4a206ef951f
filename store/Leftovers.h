#pragma once
// Temporary files that an interrupted save left behind: a save writes
// "<file>.XXXXXX" (six letters or digits) beside its file and renames it over
// the file when complete, so a kill in between leaves the temporary. At
// start-up, with the phone book's lock held, they are cleared away.
#include <string>
#include <vector>

namespace karvel {

struct LeftoverCleanup
{
    std::vector<std::string> Removed; // paths removed
    std::vector<std::string> Kept;    // the new paths of the temporaries kept
};

// True when `fileName` is a temporary name of a save of `targetName`: six
// random letters and digits, but not a word a person would give a copy.
bool IsTemporaryName(const std::string& fileName, const std::string& targetName);

// Removes this user's temporaries of the phone book `target` that no
// process holds open (another program still writing one keeps it). One
// that is a complete phone book newer than `target` (or `target` is
// missing) may be the only copy of the last save: it is kept under a
// KeptVersionPath name instead. A file that cannot be removed is passed
// over; nothing here throws.
LeftoverCleanup CleanPhonebookLeftovers(const std::string& target);

// The same for the settings file: its temporaries are removed.
LeftoverCleanup CleanSettingsLeftovers(const std::string& target);

// True when the file is a whole number (at least one) of current-layout
// records whose length bytes all fit their fields, as a save writes them.
bool IsCompletePhonebook(const std::string& path);

} // namespace karvel
