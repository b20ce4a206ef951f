#pragma once
// What a file held when it was read, so that a later save can tell whether
// another program has changed it since: its size, its times and identity,
// and a digest of its bytes.
#include <array>
#include <ctime>
#include <string>
#include <sys/types.h>

namespace karvel {

struct FileFingerprint
{
    bool Taken = false;  // false: nothing was read, nothing to compare with
    bool Exists = false; // the file was there
    bool Digested = false;
    long long Size = 0;
    timespec Modified{};
    timespec Changed{}; // the status change time, which no program can set back
    dev_t Device = 0;
    ino_t Inode = 0;
    std::array<unsigned char, 32> Digest{};
};

// The file's size, times and identity without reading it; a missing file
// gives Exists false. Throws FileError when it cannot be looked at.
FileFingerprint StatFingerprint(const std::string& path);
// The same and a digest of every byte. Throws FileError when the file
// exists and cannot be read.
FileFingerprint TakeFingerprint(const std::string& path);

// True when nothing can have written the file between the two: the same
// file, size and times.
bool SameState(const FileFingerprint& a, const FileFingerprint& b);

// True when `now` holds other bytes than `before`, or a file appeared where
// there was none; both must be digested where their states differ. A file
// that went away, or one only touched (the same bytes under a new time),
// has lost nothing that a save would replace.
bool ChangedSince(const FileFingerprint& before, const FileFingerprint& now);

} // namespace karvel
