#pragma once
// What a file held when it was read, so that a later save can tell whether
// another program has changed it since: its size, modification time and a
// digest of its bytes.
#include <array>
#include <ctime>
#include <string>

namespace karvel {

struct FileFingerprint
{
    bool Taken = false;  // false: nothing was read, nothing to compare with
    bool Exists = false; // the file was there
    long long Size = 0;
    timespec Modified{};
    std::array<unsigned char, 32> Digest{};
};

// Reads the whole file; a missing file gives Exists false. Throws FileError
// when the file exists and cannot be read.
FileFingerprint TakeFingerprint(const std::string& path);

// True when `now` holds other bytes than `before`, or a file appeared where
// there was none. A file that went away, or one only touched (the same
// bytes under a new time), has lost nothing that a save would replace.
bool ChangedSince(const FileFingerprint& before, const FileFingerprint& now);

} // namespace karvel
