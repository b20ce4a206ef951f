#pragma once
// A file of [sections] and key=value lines, read and written as a whole.
// Section and key names compare without regard to case; a text value is at
// most 1023 characters; sections and keys the program does not know are kept.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace karvel {

class SettingsWriteError : public std::runtime_error {
public:
    explicit SettingsWriteError(const std::string& fileName)
        : std::runtime_error("Unable to write to " + fileName)
    {
    }
};

inline constexpr std::size_t ProfileValueLimit = 1023;

class ProfileFile {
public:
    ProfileFile() = default;
    // Reads the file; a missing or unreadable file reads as empty.
    explicit ProfileFile(std::string path);
    static ProfileFile FromText(const std::string& text);

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // Decimal, or hexadecimal when longer than two characters and starting with
    // 0x or 0X; anything else gives the fallback.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
    bool HasKey(const std::string& section, const std::string& key) const;
    // The keys and values of one section, in file order.
    std::vector<std::pair<std::string, std::string>> Section(const std::string& section) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);

    std::string ToText() const;
    // Writes the whole file to a temporary file beside it and renames it over
    // the old one. Throws SettingsWriteError naming the file.
    void Save() const;
    void Save(const std::string& path) const;

    const std::string& Path() const { return path_; }

private:
    struct Entry {
        std::string key; // empty for a line that is not key=value (kept as raw)
        std::string value;
        std::string raw;
    };
    struct Block {
        std::string name;
        std::vector<Entry> entries;
    };
    const Entry* Find(const std::string& section, const std::string& key) const;

    std::string path_;
    std::vector<Block> blocks_; // blocks_[0] holds lines before the first section
};

} // namespace karvel
