#include "store/Delimited.h"

#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/FileReader.h"

#include <cstring>
#include <memory>

namespace karvel {
namespace {

constexpr char Quote = '"';
constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char EndOfFileMark = '\x1A'; // Ctrl+Z
constexpr std::size_t BlockBytes = 1 << 20;
// The first line of every export; commas in the tab format too.
constexpr std::string_view HeaderLine = "Name,Company,Address,Phone,Fax,EMail,Notes\r\n";

const char* Find(const char* from, const char* end, char c)
{
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

// Appends [from, end) without its double quotes.
void AppendUnquoted(std::string& out, const char* from, const char* end)
{
    while (from < end) {
        const char* q = Find(from, end, Quote);
        out.append(from, q);
        from = q + (q < end ? 1 : 0);
    }
}

void AddImported(ContactList& list, std::string_view line, char separator)
{
    auto v = SplitDelimitedLine(line, separator);
    Contact c;
    c.Name = std::move(v[0]);
    c.Category = 0;
    c.Company = std::move(v[1]);
    c.Address = std::move(v[2]);
    c.Phone = std::move(v[3]);
    c.Fax = std::move(v[4]);
    c.EMail = std::move(v[5]);
    c.Notes = std::move(v[6]);
    list.Add(std::move(c));
}

} // namespace

std::array<std::string, 7> SplitDelimitedLine(std::string_view line, char separator)
{
    std::array<std::string, 7> values;
    const char* p = line.data();
    const char* const end = p + line.size();
    // Each line starts outside quotes: an odd number of quotes in one line
    // never carries over into the next.
    bool inQuotes = false;
    // The next quote and separator at or after p, found once and reused
    // until p passes them.
    const char* nextQuote = nullptr;
    const char* nextSeparator = nullptr;
    auto quoteFrom = [&](const char* from) {
        if (!nextQuote || nextQuote < from)
            nextQuote = Find(from, end, Quote);
        return nextQuote;
    };
    auto separatorFrom = [&](const char* from) {
        if (!nextSeparator || nextSeparator < from)
            nextSeparator = Find(from, end, separator);
        return nextSeparator;
    };

    for (int k = 0; k < 6; ++k) {
        if (p >= end)
            return values; // the line has ended: this and all later values are empty
        std::string& value = values[static_cast<std::size_t>(k)];
        if (*p == separator) {
            ++p;
            continue;
        }
        for (;;) {
            if (inQuotes) {
                const char* q = quoteFrom(p);
                value.append(p, q);
                if (q == end) {
                    p = end; // the line ended inside quotes
                    break;
                }
                inQuotes = false;
                p = q + 1;
            } else {
                const char* q = quoteFrom(p);
                const char* s = separatorFrom(p);
                if (s <= q) { // a separator outside quotes, or the line's end
                    value.append(p, s);
                    p = s;
                    break;
                }
                value.append(p, q);
                inQuotes = true;
                p = q + 1;
            }
        }
        if (p < end && *p == separator)
            ++p;
    }
    if (p < end)
        AppendUnquoted(values[6], p, end);
    return values;
}

void ImportDelimitedFile(ContactList& list, const std::string& path, char separator,
                         StatusLine& status)
{
    OperationText operation(status, "Importing record(s) from file...");
    FileReader file(path);
    bool appended = false;
    try {
        ContactListUpdate bulk(list);
        std::unique_ptr<char[]> buffer(new char[BlockBytes]);
        std::string carry;         // the start of a line that runs past a block
        bool skipLineFeed = false; // the last block ended with CR
        bool ended = false;        // Ctrl+Z or the end of the file
        auto takeLine = [&](std::string_view line) {
            if (line.empty())
                return;
            AddImported(list, line, separator);
            appended = true;
        };
        while (!ended) {
            std::size_t got = file.Read(buffer.get(), BlockBytes);
            if (got == 0)
                break;
            const char* p = buffer.get();
            const char* end = p + got;
            const char* mark = Find(p, end, EndOfFileMark);
            if (mark < end) {
                end = mark;
                ended = true;
            }
            if (skipLineFeed && p < end && *p == LineFeed)
                ++p;
            skipLineFeed = false;
            for (;;) {
                const char* cr = Find(p, end, CarriageReturn);
                if (cr == end) {
                    carry.append(p, end);
                    break;
                }
                if (carry.empty()) {
                    takeLine(std::string_view(p, static_cast<std::size_t>(cr - p)));
                } else {
                    carry.append(p, cr);
                    takeLine(carry);
                    carry.clear();
                }
                p = cr + 1;
                if (p < end) {
                    if (*p == LineFeed)
                        ++p;
                } else if (!ended) {
                    skipLineFeed = true; // the LF may open the next block
                }
            }
        }
        takeLine(carry);
        file.Close();
    } catch (...) {
        // Contacts read before the error stay in the list; they are changes
        // like any other, so the phone book must be written for them.
        if (appended)
            list.Modified = true;
        throw;
    }
    list.Modified = true;
    operation.End();
}

void ExportDelimitedFile(const ContactList& list, const std::string& path, char separator,
                         StatusLine& status)
{
    OperationText operation(status, "Exporting record(s) to file");
    AtomicFileWriter file(path);
    file.Write(HeaderLine.data(), HeaderLine.size());
    ObjectCounter counter;
    std::string line;
    const int n = list.Count();
    for (int i = 0; i < n; ++i) {
        const Contact& c = list.At(i);
        const std::string* fields[7] = {&c.Name, &c.Company, &c.Address, &c.Phone,
                                        &c.Fax,  &c.EMail,   &c.Notes};
        line.clear();
        for (int k = 0; k < 7; ++k) {
            if (k > 0)
                line += separator;
            line += Quote;
            line += *fields[k];
            line += Quote;
        }
        line += "\r\n";
        file.Write(line);
        status.UpdateStatusLine(0, counter.Next());
    }
    file.Commit();
    status.UpdateStatusLine(0, counter.Text());
    operation.End();
}

} // namespace karvel
