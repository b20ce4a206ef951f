#pragma once
// Writes a file so that a failure never damages the old one: the content goes
// to a temporary file beside the file (the target of a symbolic link: the
// link stays a link), which replaces the old file only when it is complete
// and flushed to disk. A file with several names (hard links) is instead
// overwritten in place once the complete new content is on disk, so that
// every name keeps showing it.
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace karvel {

// Who may read and write a file that a save creates.
enum class FileAccess {
    // 0664 less the umask; an existing file keeps its mode but world write.
    Shared,
    // 0600: the file holds the user's own data. An existing file keeps its
    // mode but group and world write.
    OwnerOnly,
};

// The file a path names once the symbolic links of its last step are
// followed; the path itself when it is no link. Throws FileError for a loop.
std::string FileBehindLinks(const std::string& path);

class AtomicFileWriter
{
public:
    // Throws FileError when the temporary file cannot be created.
    explicit AtomicFileWriter(const std::string& path, FileAccess access = FileAccess::Shared);
    ~AtomicFileWriter(); // removes the temporary file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Buffered; throws FileError ("Disk full", ...).
    void Write(const void* data, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Flushes, syncs and renames over the target (or copies into it, for a
    // file with several names). Throws FileError.
    void Commit();

    // The file that is written: the path with its symbolic links followed.
    const std::string& Target() const { return target_; }

private:
    void Flush();
    void WriteAll(const char* data, std::size_t size);
    void CopyIntoTarget();
    void Discard() noexcept;

    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
    std::string buffer_;
    bool committed_ = false;
    bool inPlace_ = false;     // the target has several hard links
    mode_t mode_ = 0;          // the mode the written file gets
    std::size_t written_ = 0;  // bytes in the temporary file
    std::size_t unsynced_ = 0; // written since the last start of writeback
};

} // namespace karvel
