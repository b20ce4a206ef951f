#include "settings/ProfileFile.h"

#include "store/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>

namespace karvel {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

char Fold(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names compare without regard to case; only a..z fold, as everywhere else.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

bool IsBlankLine(std::string_view line)
{
    return Trim(line).empty();
}

// The heading's name: what stands between '[' and ']' (or the line's end).
std::string SectionName(std::string_view trimmed)
{
    std::string_view inner = trimmed.substr(1);
    auto close = inner.find(']');
    if (close != std::string_view::npos)
        inner = inner.substr(0, close);
    return std::string(Trim(inner));
}

// The value as written to the file: a line break (LF, or CR LF) cannot be
// stored, so it becomes a space; a lone CR is not a line end for the reader
// and stays. A value that reading would change (blanks at its ends, a quote
// at both ends) is enclosed in quotes, which reading strips again.
std::string StoredForm(const std::string& value)
{
    std::string v;
    v.reserve(value.size() + 2);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
            continue; // the pair becomes one space below
        v += value[i] == '\n' ? ' ' : value[i];
    }
    bool quote = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                                (v.size() >= 2 && v.front() == '"' && v.back() == '"'));
    if (quote)
        return '"' + v + '"';
    return v;
}

std::string BaseName(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates the folders above `path` that are missing; failures show up when
// the file itself is written.
void MakeParentFolders(const std::string& path)
{
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
         pos = path.find('/', pos + 1)) {
        std::string folder = path.substr(0, pos);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

enum class ReadResult { Ok, Missing, Failed, Oversized };

// Reads a whole regular file of at most ProfileFileLimit bytes. Anything else
// in its place (a folder, a pipe that would block, a device without end) is
// not read, nor is a larger file, also one that grows while it is read.
ReadResult ReadWholeFile(const std::string& path, std::string& text)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    if (st.st_size > ProfileFileLimit) {
        ::close(fd);
        return ReadResult::Oversized;
    }
    if (st.st_size > 0)
        text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        if (text.size() > static_cast<std::size_t>(ProfileFileLimit)) {
            ::close(fd);
            text.clear();
            return ReadResult::Oversized;
        }
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            text.clear();
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

} // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path))
{
    std::string text;
    switch (ReadWholeFile(path_, text)) {
    case ReadResult::Ok:
        Parse(text);
        break;
    case ReadResult::Missing:
        Parse({});
        break;
    case ReadResult::Failed:
        Parse({});
        readFailed_ = true;
        break;
    case ReadResult::Oversized:
        Parse({});
        oversized_ = true;
        break;
    }
}

ProfileFile ProfileFile::FromText(const std::string& text)
{
    ProfileFile file;
    file.Parse(text);
    return file;
}

void ProfileFile::Parse(const std::string& text)
{
    blocks_.clear();
    blocks_.emplace_back();
    std::string_view all(text);
    std::size_t pos = 0;
    while (pos < all.size()) {
        auto end = all.find('\n', pos);
        std::string_view line =
            all.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? all.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::string_view trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            Block block;
            block.name = SectionName(trimmed);
            block.header = std::string(line);
            blocks_.push_back(std::move(block));
            continue;
        }

        auto& entries = blocks_.back().entries;
        auto eq = line.find('=');
        std::string_view key =
            eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(0, eq));
        if (key.empty()) {
            // Not a key line: kept as it is, runs of such lines in one entry.
            if (!entries.empty() && entries.back().key.empty()) {
                entries.back().raw += '\n';
                entries.back().raw.append(line);
            } else {
                entries.push_back({{}, {}, std::string(line)});
            }
            continue;
        }
        Entry entry;
        entry.key = std::string(key);
        entry.value = std::string(Trim(line.substr(eq + 1)));
        if (line.size() != entry.key.size() + 1 + entry.value.size())
            entry.raw = std::string(line);
        entries.push_back(std::move(entry));
    }
}

const ProfileFile::Block* ProfileFile::FindBlock(const std::string& section) const
{
    // Lines before the first heading belong to no section.
    for (std::size_t b = 1; b < blocks_.size(); ++b)
        if (SameName(blocks_[b].name, section))
            return &blocks_[b];
    return nullptr;
}

const ProfileFile::Entry* ProfileFile::Find(const std::string& section,
                                            const std::string& key) const
{
    const Block* block = FindBlock(section);
    if (!block)
        return nullptr;
    for (const Entry& e : block->entries)
        if (!e.key.empty() && SameName(e.key, key))
            return &e;
    return nullptr;
}

namespace {

std::string ReadableValue(const std::string& stored)
{
    std::string_view v(stored);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    if (v.size() > ProfileValueLimit)
        v = v.substr(0, ProfileValueLimit);
    return std::string(v);
}

} // namespace

std::string ProfileFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const
{
    const Entry* e = Find(section, key);
    return e ? ReadableValue(e->value) : fallback;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accumulates digits into a value that must stay within int; any other
// character, no digit at all, or an overflow gives false.
bool ParseDigits(std::string_view digits, int base, bool negative, int& out)
{
    if (digits.empty())
        return false;
    // Work on the negative side, which holds one more value than the positive.
    long long value = 0;
    for (char c : digits) {
        int d = base == 16 ? HexDigit(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
        if (d < 0)
            return false;
        value = value * base - d;
        if (value < static_cast<long long>(INT_MIN))
            return false;
    }
    if (!negative) {
        if (value < -static_cast<long long>(INT_MAX))
            return false;
        value = -value;
    }
    out = static_cast<int>(value);
    return true;
}

bool ParseInteger(std::string_view text, int& out)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseDigits(text.substr(2), 16, false, out);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    return ParseDigits(text, 10, negative, out);
}

} // namespace

int ProfileFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const
{
    const Entry* e = Find(section, key);
    if (!e)
        return fallback;
    int value = 0;
    return ParseInteger(ReadableValue(e->value), value) ? value : fallback;
}

bool ProfileFile::HasKey(const std::string& section, const std::string& key) const
{
    return Find(section, key) != nullptr;
}

std::vector<std::pair<std::string, std::string>>
ProfileFile::Section(const std::string& section) const
{
    std::vector<std::pair<std::string, std::string>> result;
    const Block* block = FindBlock(section);
    if (!block)
        return result;
    // A key given twice counts once, with its first value, as lookups do.
    std::unordered_set<std::string> seen;
    for (const Entry& e : block->entries) {
        if (e.key.empty())
            continue;
        std::string folded = e.key;
        for (char& c : folded)
            c = Fold(c);
        if (seen.insert(std::move(folded)).second)
            result.emplace_back(e.key, ReadableValue(e.value));
    }
    return result;
}

namespace {

// The number of blank lines at the end of a run of kept lines, and the
// number of lines in it.
std::pair<std::size_t, std::size_t> TrailingBlankLines(const std::string& raw)
{
    std::vector<std::string_view> lines;
    std::string_view rest(raw);
    for (;;) {
        auto nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
    std::size_t blank = 0;
    while (blank < lines.size() && IsBlankLine(lines[lines.size() - 1 - blank]))
        ++blank;
    return {blank, lines.size()};
}

} // namespace

void ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value)
{
    std::string stored = StoredForm(value);

    Block* block = nullptr;
    for (std::size_t b = 1; b < blocks_.size() && !block; ++b)
        if (SameName(blocks_[b].name, section))
            block = &blocks_[b];

    if (!block) {
        // A new section goes at the end of the file, set off by a blank line.
        auto& tail = blocks_.back().entries;
        bool fileEmpty = blocks_.size() == 1 && tail.empty();
        bool endsBlank = !tail.empty() && tail.back().key.empty() &&
                         TrailingBlankLines(tail.back().raw).first > 0;
        if (!fileEmpty && !endsBlank) {
            if (!tail.empty() && tail.back().key.empty())
                tail.back().raw += '\n';
            else
                tail.push_back({});
        }
        Block fresh;
        fresh.name = section;
        fresh.header = "[" + section + "]";
        blocks_.push_back(std::move(fresh));
        block = &blocks_.back();
    }

    auto& entries = block->entries;
    for (Entry& e : entries) {
        if (!e.key.empty() && SameName(e.key, key)) {
            if (e.value != stored) {
                e.value = std::move(stored);
                e.raw.clear();
            }
            return;
        }
    }

    // A new key goes at the end of its section but before the blank lines
    // that close it, so they keep setting off the next section.
    std::size_t at = entries.size();
    if (at > 0 && entries[at - 1].key.empty()) {
        std::string& raw = entries[at - 1].raw;
        auto [blank, lines] = TrailingBlankLines(raw);
        if (blank == lines) {
            at -= 1;
        } else if (blank > 0) {
            std::size_t cut = raw.size();
            for (std::size_t i = 0; i < blank; ++i)
                cut = raw.rfind('\n', cut - 1);
            Entry blanks{{}, {}, raw.substr(cut + 1)};
            raw.resize(cut);
            entries.push_back(std::move(blanks));
        }
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at),
                   Entry{key, std::move(stored), {}});
}

void ProfileFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

std::string ProfileFile::ToText() const
{
    std::string text;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        if (b > 0) {
            text += block.header;
            text += '\n';
        }
        for (const Entry& e : block.entries) {
            if (!e.raw.empty() || e.key.empty()) {
                text += e.raw;
            } else {
                text += e.key;
                text += '=';
                text += e.value;
            }
            text += '\n';
        }
    }
    return text;
}

void ProfileFile::Save() const
{
    Save(path_);
}

void ProfileFile::Save(const std::string& path) const
{
    try {
        MakeParentFolders(path);
        // The file holds the password's digest: for the user's eyes only.
        AtomicFileWriter writer(path, FileAccess::OwnerOnly);
        writer.Write(ToText());
        writer.Commit();
    } catch (...) {
        throw SettingsWriteError(BaseName(path));
    }
}

} // namespace karvel
