#include "store/VCardWriter.h"

namespace karvel {
namespace {

bool NeedsQuotes(const std::string& value)
{
    return value.find_first_of(",;:") != std::string::npos;
}

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Folds the line that starts at `start` of `out` and runs to its end: a
// line break and a space wherever the line would grow past the limit, never
// inside a UTF-8 character. Then ends it.
void FoldLastLine(std::string& out, std::size_t start)
{
    if (out.size() - start > VCardLineOctets) {
        const std::string line = out.substr(start);
        out.resize(start);
        std::string_view rest = line;
        std::size_t limit = VCardLineOctets;
        while (rest.size() > limit) {
            std::size_t cut = limit;
            while (cut > 1 && IsContinuationByte(rest[cut]))
                --cut;
            out.append(rest.substr(0, cut));
            out += "\r\n ";
            rest.remove_prefix(cut);
            limit = VCardLineOctets - 1; // the space that starts the next line counts
        }
        out.append(rest);
    }
    out += "\r\n";
}

} // namespace

void AppendVCardLine(std::string& out, const VCardProperty& property)
{
    const std::size_t start = out.size();
    if (!property.Group.empty()) {
        out += property.Group;
        out += '.';
    }
    out += property.Name;
    for (const VCardParameter& parameter : property.Parameters) {
        out += ';';
        out += parameter.Name;
        char separator = '=';
        for (const std::string& value : parameter.Values) {
            out += separator;
            separator = ',';
            if (!NeedsQuotes(value)) {
                out += value;
                continue;
            }
            // A quote cannot stand inside a quoted parameter value.
            out += '"';
            for (char c : value)
                if (c != '"')
                    out += c;
            out += '"';
        }
    }
    out += ':';
    out += property.Value;
    FoldLastLine(out, start);
}

void AppendVCard(std::string& out, const std::vector<VCardProperty>& properties)
{
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (const VCardProperty& property : properties)
        AppendVCardLine(out, property);
    out += "END:VCARD\r\n";
}

} // namespace karvel
