#pragma once
// A failed file operation. what() is the run-time's text for the error, such
// as "File not found" or "Disk full"; the error report adds the full stop.
#include <stdexcept>
#include <string>

namespace karvel {

class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string& text, int code = 0) : std::runtime_error(text), Code(code) {}
    int Code; // the run-time error number (2 file not found, 5 access denied, ...), 0 if none
};

// The run-time texts, by error number.
inline constexpr int ErrFileNotFound = 2;
inline constexpr int ErrPathNotFound = 3;
inline constexpr int ErrTooManyOpenFiles = 4;
inline constexpr int ErrAccessDenied = 5;
inline constexpr int ErrDiskFull = 101;
inline constexpr int ErrReadBeyondEnd = 100;

// The FileError for a failed system call, from its errno value.
FileError FileErrorFromErrno(int errnoValue);
// The FileError "Read beyond end of file".
FileError ReadBeyondEndOfFile();

} // namespace karvel
