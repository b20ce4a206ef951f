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

// Appends `line` folded: a line break and a space wherever the line would
// grow past the limit, never inside a UTF-8 character.
void AppendFolded(std::string& out, std::string_view line)
{
    std::size_t limit = VCardLineOctets;
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 1 && IsContinuationByte(line[cut]))
            --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        limit = VCardLineOctets - 1; // the space that starts the next line counts
    }
    out.append(line);
    out += "\r\n";
}

} // namespace

void AppendVCardLine(std::string& out, const VCardProperty& property)
{
    std::string line;
    line.reserve(property.Name.size() + property.Value.size() + 24);
    if (!property.Group.empty()) {
        line += property.Group;
        line += '.';
    }
    line += property.Name;
    for (const VCardParameter& parameter : property.Parameters) {
        line += ';';
        line += parameter.Name;
        char separator = '=';
        for (const std::string& value : parameter.Values) {
            line += separator;
            separator = ',';
            if (!NeedsQuotes(value)) {
                line += value;
                continue;
            }
            // A quote cannot stand inside a quoted parameter value.
            line += '"';
            for (char c : value)
                if (c != '"')
                    line += c;
            line += '"';
        }
    }
    line += ':';
    line += property.Value;
    AppendFolded(out, line);
}

void AppendVCard(std::string& out, const std::vector<VCardProperty>& properties)
{
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (const VCardProperty& property : properties)
        AppendVCardLine(out, property);
    out += "END:VCARD\r\n";
}

} // namespace karvel
