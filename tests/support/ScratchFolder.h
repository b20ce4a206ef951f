#pragma once
// A fresh folder for one test, removed with everything in it afterwards, and
// whole-file reads and writes for setting up and checking files on disk.
#include <filesystem>
#include <string>
#include <vector>

namespace karvel::test {

class ScratchFolder
{
public:
    // Made under the system's temporary folder.
    ScratchFolder();
    // Gives every folder inside back to its owner first, so that a test that
    // locked one still leaves nothing behind.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, to see that a failed write left nothing behind.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

// The whole file; throws when it cannot be opened, so a missing file never
// passes for an empty one.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file with `bytes`; the file is complete on return. Throws when
// it cannot be written.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// What a log file holds, empty when there is none: for failure messages.
std::string ReadLog(const std::filesystem::path& path);

} // namespace karvel::test
