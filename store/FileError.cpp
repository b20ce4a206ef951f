/*
 * Maps errno values to FileErrors in which related causes share one run-time text and number, and
 * supplies the error for a read past the end.
 */
#include "store/FileError.h"

#include <cerrno>

namespace karvel {

FileError FileErrorFromErrno(int e)
{
    switch (e) {
    case ENOENT: return FileError("File not found", ErrFileNotFound);
    case ENOTDIR: return FileError("Path not found", ErrPathNotFound);
    case EMFILE:
    case ENFILE: return FileError("Too many open files", ErrTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return FileError("File access denied", ErrAccessDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileError("Disk full", ErrDiskFull);
    // An errno without a case keeps its own number in both the text and Code.
    default: return FileError("I/O error " + std::to_string(e), e);
    }
}

FileError ReadBeyondEndOfFile()
{
    return FileError("Read beyond end of file", ErrReadBeyondEnd);
}

} // namespace karvel
