#pragma once
// A file of [sections] and key=value lines, read and written as a whole.
// Section and key names compare without regard to case; a text value is at
// most 1023 characters; sections and keys the program does not know are kept.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace karvel {

class SettingsWriteError : public std::runtime_error
{
public:
    explicit SettingsWriteError(const std::string& fileName)
        : std::runtime_error("Unable to write to " + fileName)
    {
    }
};

inline constexpr std::size_t ProfileValueLimit = 1023;
// A settings file larger than this is not read: no settings file of this
// program comes near it, and reading a file of any size could take all of
// the memory and minutes of time.
inline constexpr long long ProfileFileLimit = 1 << 20;

class ProfileFile
{
public:
    ProfileFile() = default;
    // Reads the file; a missing, unreadable or oversized file reads as empty.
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
    // True when the file exists but could not be read (no permission, not a
    // regular file, an I/O error). Saving over such a file would lose what it
    // holds, so the settings writer refuses to.
    bool ReadFailed() const { return readFailed_; }
    // True when the file is larger than ProfileFileLimit and was not read.
    bool Oversized() const { return oversized_; }

private:
    struct Entry
    {
        std::string key;   // as spelt in the file; empty for lines that are not key=value
        std::string value; // trimmed, enclosing quotes still on
        // The line(s) as found, written back unchanged. For a key line it is
        // empty when "key=value" gives the same text; a run of other lines
        // (blank, comments, garbage) is one entry, its lines joined by '\n'.
        std::string raw;
    };
    struct Block
    {
        std::string name;
        std::string header; // the section's heading line as found
        std::vector<Entry> entries;
    };
    const Entry* Find(const std::string& section, const std::string& key) const;
    const Block* FindBlock(const std::string& section) const;
    void Parse(const std::string& text);

    std::string path_;
    std::vector<Block> blocks_ = std::vector<Block>(1); // [0]: lines before the first section
    bool readFailed_ = false;
    bool oversized_ = false;
};

} // namespace karvel
