#pragma once
// Writes a file so that a failure never damages the old one: the content goes
// to a temporary file in the same folder, which replaces the old file only
// when it is complete and flushed to disk. New files get mode 0664 less the
// umask, so they are never world-writable.
#include <cstddef>
#include <string>

namespace karvel {

class AtomicFileWriter {
public:
    // Throws FileError when the temporary file cannot be created.
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter(); // removes the temporary file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Buffered; throws FileError ("Disk full", ...).
    void Write(const void* data, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Flushes, syncs and renames over the target. Throws FileError.
    void Commit();

private:
    void Flush();
    void WriteAll(const char* data, std::size_t size);
    void Discard() noexcept;

    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    std::string buffer_;
    bool committed_ = false;
    std::size_t unsynced_ = 0; // written since the last start of writeback
};

} // namespace karvel
