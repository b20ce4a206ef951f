#pragma once
// Another version of the phone book that must not be lost - the file as
// another program left it before this one replaces it, or a complete save
// that a crash kept from its place - is kept beside it as
// "KRV36.KRV.<date-time>".
#include <ctime>
#include <string>

namespace karvel {

// A name beside `path` for a version of `when` (local time,
// "KRV36.KRV.20261221-140512"), with "-2", "-3"... added while the name is
// taken.
std::string KeptVersionPath(const std::string& path, std::time_t when);

// Copies `from` to the new file `to` (mode 0600, synced to disk). Throws
// FileError; a partial copy is removed.
void CopyToKeptVersion(const std::string& from, const std::string& to);

// Renames `from` to `to` unless `to` exists. Throws FileError.
void MoveToKeptVersion(const std::string& from, const std::string& to);

} // namespace karvel
