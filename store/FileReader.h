#pragma once
// Reads a whole file in large blocks for the phone book and import readers.
// Only regular files are read: a folder, a pipe or a device in the file's
// place is refused, so that nothing can make a reader wait or run forever.
#include <cstddef>
#include <string>

namespace karvel {

class FileReader
{
public:
    // Throws FileError when the file cannot be opened.
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The file's length when it was opened.
    long long Size() const { return size_; }

    // Fills up to size bytes and returns how many were read; 0 means the end
    // of the file. A read error is raised as FileError, but only after the
    // bytes read before it have been handed out.
    std::size_t Read(void* buffer, std::size_t size);

    // Fills up to size bytes from `offset` on, without moving the position
    // of Read; safe to call from several threads at once. Returns how many
    // bytes were read, fewer at the end of the file. A read error is raised
    // as FileError when nothing was read before it; otherwise the bytes
    // before it are returned and the next call meets the error.
    std::size_t ReadAt(void* buffer, std::size_t size, long long offset) const;

    // Starts reading again from the first byte; throws FileError.
    void Rewind();
    // Reads on from `offset`; throws FileError.
    void Seek(long long offset);

    // Closes the file; throws FileError when that fails.
    void Close();

private:
    int fd_ = -1;
    long long size_ = 0;
    int pendingError_ = 0;
};

} // namespace karvel
