/*
 * Translates between a parsed vCard and a phone book contact, in both directions. ContactFromVCard
 * picks properties by name, type and preference, undoes their escapes, flattens structured values
 * into single texts and converts these to the phone book's character set last.
 * AssignVCardProperties goes the other way and lays the fields out as properties whose values are
 * already escaped UTF-8. Nothing is remembered between calls except what the caller passes in: the
 * flag for replaced characters and the vector of properties used again.
 */
#include "store/VCardMapping.h"

#include "store/AnsiText.h"
#include "store/CharacterSets.h"

#include <algorithm>

namespace karvel {

using namespace std::literals;
namespace {

// The four characters are compared directly, so the bytes of a multi-byte UTF-8 character, all
// 0x80 or higher, are never taken for a blank and cut off by Trimmed.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Calls onLine for each line of a text, the lines ending at CR LF, CR or LF.
template <class OnLine> void ForEachLine(std::string_view text, OnLine&& onLine)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        onLine(text.substr(from, i - from));
        // CR LF counts as one line end: in "a\r\nb" the LF at index 2 is stepped over and `from`
        // becomes 3, so no empty line appears between a and b.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        from = i + 1;
    }
    // The rest after the last line end is a line too, even when empty. A text that ends in a line
    // break therefore yields a final empty line, and the callers drop empty lines themselves.
    onLine(text.substr(from));
}

// The property of that name that is preferred most (the first among equals)
// of those that `fits`, or null.
template <class Fits>
const VCardProperty* Preferred(const VCard& card, std::string_view name, Fits&& fits)
{
    // Points into the card, so it holds only while the card's properties stay in place.
    const VCardProperty* best = nullptr;
    int bestRank = 0;
    for (const VCardProperty& p : card.Properties) {
        if (p.Name != name || !fits(p))
            continue;
        const int rank = p.Preference();
        // Only a strictly lower rank replaces the best so far, which keeps the first among equals:
        // of the ranks 5, 1, 1 the second property wins.
        if (!best || rank < bestRank) {
            best = &p;
            bestRank = rank;
        }
    }
    return best;
}

const VCardProperty* Preferred(const VCard& card, std::string_view name)
{
    return Preferred(card, name, [](const VCardProperty&) { return true; });
}

bool StartsWithFolded(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (FoldAsciiUpper(static_cast<unsigned char>(text[i])) !=
            FoldAsciiUpper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(FoldAsciiUpper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// %XX of a URI as its byte.
std::string PercentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%20" gives a space, while "%2" at the end and
        // "%zz" are copied as they stand.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A telephone number as the phone book keeps it: a tel: URI gives its
// number, and its extension as " ext. N"; its other parameters are dropped.
std::string TelephoneNumber(const VCardProperty& tel)
{
    // Escapes are undone before the URI is taken apart, since a card may write the semicolon
    // before a parameter as "\;".
    const std::string text = UnescapeVCardText(tel.Value);
    if (!StartsWithFolded(text, "tel:"))
        return text;
    std::string_view rest = std::string_view(text).substr(4);
    const std::size_t semicolon = rest.find(';');
    // Decoding comes after the cut, so a %3B inside the number is not mistaken for a separator.
    // "tel:+1-555;ext=12;x=y" gives "+1-555" here and "+1-555 ext. 12" after the loop, which
    // passes over x=y.
    std::string number = PercentDecoded(rest.substr(0, semicolon));
    if (semicolon == std::string_view::npos)
        return number;
    std::string_view parameters = rest.substr(semicolon + 1);
    while (!parameters.empty()) {
        const std::size_t end = parameters.find(';');
        const std::string_view parameter = parameters.substr(0, end);
        if (StartsWithFolded(parameter, "ext="))
            number += " ext. " + PercentDecoded(parameter.substr(4));
        if (end == std::string_view::npos)
            break;
        parameters.remove_prefix(end + 1);
    }
    return number;
}

// The address components in their order, each line of each value trimmed,
// the empty ones left out, joined with ", ".
std::string AddressText(const VCardProperty& adr)
{
    std::string text;
    // Commas split as well: ";;1 Main St,Floor 2;Town" becomes "1 Main St, Floor 2, Town". The
    // split into lines is needed because an escaped \n has become a real line feed by now.
    for (const std::vector<std::string>& component : VCardComponents(adr.Value, true))
        for (const std::string& value : component)
            ForEachLine(value, [&](std::string_view line) {
                const std::string piece = Trimmed(line);
                if (piece.empty())
                    return;
                if (!text.empty())
                    text += ", ";
                text += piece;
            });
    return text;
}

// Every NOTE, its non-empty lines joined with "; ".
std::string NotesText(const VCard& card)
{
    std::string text;
    for (const VCardProperty& p : card.Properties) {
        if (p.Name != "NOTE"sv)
            continue;
        const std::string note = UnescapeVCardText(p.Value);
        ForEachLine(note, [&](std::string_view line) {
            // Unlike address lines, note lines are not trimmed, so a line of spaces alone is kept.
            if (line.empty())
                return;
            if (!text.empty())
                text += "; ";
            text += line;
        });
    }
    return text;
}

bool EqualsFolded(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StartsWithFolded(a, b);
}

// The first CATEGORIES value that names a category; of several categories
// of that name the highest. 0 when none does.
int CategoryOf(const VCard& card, const std::array<std::string, 15>& categoryNames)
{
    for (const VCardProperty& p : card.Properties) {
        if (p.Name != "CATEGORIES"sv)
            continue;
        for (const std::string& value : VCardListValues(p.Value)) {
            bool ignored = false;
            // Converted first because the captions are compared in the phone book's character set.
            // A character replaced here does not count for the caller, as this text is not stored
            // in the contact.
            const std::string name = Utf8ToAnsi(Trimmed(value), ignored);
            // An empty value must not match a category whose caption is empty.
            if (name.empty())
                continue;
            for (int k = CategoryCount - 1; k >= 0; --k)
                if (EqualsFolded(name, categoryNames[static_cast<std::size_t>(k)]))
                    return k;
        }
    }
    // 0 is also the index of the first category, so a card that names no known category lands
    // there.
    return 0;
}

// Tries N, FN, ORG and EMAIL in turn, going on when a property is missing or blank. Only the first
// property of each name is looked at, whatever its preference, and the result can still be empty.
std::string NameOf(const VCard& card)
{
    if (const VCardProperty* n = card.First("N")) {
        // Surname first, the order AssignVCardProperties expects: "Doe;Jane;;;" gives "Doe Jane".
        // The trim takes away the joining space when either part is empty.
        const std::string name =
            Trimmed(VCardComponent(n->Value, 0, true) + ' ' + VCardComponent(n->Value, 1, true));
        if (!name.empty())
            return name;
    }
    if (const VCardProperty* fn = card.First("FN")) {
        const std::string name = Trimmed(UnescapeVCardText(fn->Value));
        if (!name.empty())
            return name;
    }
    if (const VCardProperty* org = card.First("ORG")) {
        const std::string name = Trimmed(VCardComponent(org->Value, 0, false));
        if (!name.empty())
            return name;
    }
    if (const VCardProperty* email = card.First("EMAIL"))
        return Trimmed(UnescapeVCardText(email->Value));
    return std::string();
}

} // namespace

// Must list each property name ContactFromVCard and its helpers ask for: a reader that filters
// with this function drops the others before they reach the card. The comparison is exact, hence
// the capitals.
bool IsMappedVCardProperty(std::string_view name)
{
    static constexpr std::string_view Mapped[] = {"N",     "FN",  "ORG",  "TEL",
                                                  "EMAIL", "ADR", "NOTE", "CATEGORIES"};
    return std::find(std::begin(Mapped), std::end(Mapped), name) != std::end(Mapped);
}

Contact ContactFromVCard(const VCard& card, const std::array<std::string, 15>& categoryNames,
                         bool& replacedCharacters)
{
    // Conversion comes after unescaping and joining, so the helpers work on UTF-8 and only
    // characters that end up in a field can set the flag.
    const auto ansi = [&](const std::string& utf8) { return Utf8ToAnsi(utf8, replacedCharacters); };
    Contact c;
    c.Name = ansi(NameOf(card));
    if (const VCardProperty* org = card.First("ORG"))
        c.Company = ansi(VCardComponent(org->Value, 0, false));
    // A number marked both VOICE and FAX is a fax only, one marked just PAGER fills neither field,
    // and one without a type is a phone number.
    const auto isPhone = [](const VCardProperty& p) {
        return !p.HasType("FAX") && !p.HasType("PAGER");
    };
    const auto isFax = [](const VCardProperty& p) { return p.HasType("FAX"); };
    if (const VCardProperty* tel = Preferred(card, "TEL", isPhone))
        c.Phone = ansi(TelephoneNumber(*tel));
    if (const VCardProperty* fax = Preferred(card, "TEL", isFax))
        c.Fax = ansi(TelephoneNumber(*fax));
    if (const VCardProperty* email = Preferred(card, "EMAIL"))
        c.EMail = ansi(UnescapeVCardText(email->Value));
    if (const VCardProperty* adr = Preferred(card, "ADR"))
        c.Address = ansi(AddressText(*adr));
    c.Notes = ansi(NotesText(card));
    c.Category = CategoryOf(card, categoryNames);
    return c;
}

void AppendEscapedVCardText(std::string& out, std::string_view ansi)
{
    // Plain ASCII is only passed over and appended in one piece when a byte needs treatment or the
    // text ends. `run` must therefore move past each treated byte, or that byte would be written
    // twice.
    std::size_t run = 0; // the first byte not yet written
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(ansi[i]);
        if (b >= 0x20 && b < 0x80 && b != '\\' && b != ',' && b != ';')
            continue; // written with the run it belongs to
        out.append(ansi.substr(run, i - run));
        run = i + 1;
        switch (b) {
        case '\\':
        case ',':
        case ';':
            out += '\\';
            out += static_cast<char>(b);
            break;
        case '\r':
            // Steps onto the LF and starts the next run behind it, so CR LF gives a single \n.
            if (i + 1 < ansi.size() && ansi[i + 1] == '\n')
                run = ++i + 1;
            [[fallthrough]];
        case '\n':
            out += "\\n";
            break;
        default:
            if (b < 0x80) {
                out += static_cast<char>(b);
                break;
            }
            // Three bytes are enough, as Windows-1252 has no character above U+FFFF. Byte 0xE9 is
            // U+00E9 and becomes C3 A9; byte 0x80 is the euro sign U+20AC and becomes E2 82 AC.
            const char32_t c = AnsiToUnicode(b);
            char bytes[3];
            std::size_t n = 0;
            if (c < 0x800) {
                bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
            } else {
                bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
                bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            }
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
            out.append(bytes, n);
        }
    }
    out.append(ansi.substr(run));
}

std::string EscapeVCardText(std::string_view ansi)
{
    std::string out;
    out.reserve(ansi.size() + 8);
    AppendEscapedVCardText(out, ansi);
    return out;
}

// Overwrites the properties from the front. Group, name, parameters and value of a property used
// again must each be set or cleared, or text of the previous contact would turn up in this card.
void AssignVCardProperties(const Contact& contact, const std::array<std::string, 15>& categoryNames,
                           std::vector<VCardProperty>& card)
{
    std::size_t used = 0;
    // The next property of the card, its texts keeping their memory.
    const auto next = [&](const char* name, const char* type) -> std::string& {
        // The reference handed out points into the vector, which may move its elements when it
        // grows here. Each value must be finished before the next property is asked for.
        if (used == card.size())
            card.emplace_back();
        VCardProperty& p = card[used++];
        p.Group.clear();
        p.Name.assign(name);
        if (!type) {
            p.Parameters.clear();
        } else {
            p.Parameters.resize(1);
            p.Parameters[0].Name.assign("TYPE");
            p.Parameters[0].Values.resize(1);
            p.Parameters[0].Values[0].assign(type);
        }
        p.Value.clear();
        return p.Value;
    };
    // The name is stored surname first: the surname up to the first space,
    // the given names after it.
    const std::size_t space = contact.Name.find(' ');
    // "Doe Jane Ann" gives N "Doe;Jane Ann;;;" and FN "Jane Ann Doe". A name without a space is
    // all surname: "Doe" gives "Doe;;;;" and "Doe".
    const std::string_view name = contact.Name;
    const std::string_view family = name.substr(0, space);
    const std::string_view given =
        space == std::string::npos ? std::string_view() : name.substr(space + 1);
    std::string& n = next("N", nullptr);
    AppendEscapedVCardText(n, family);
    n += ';';
    AppendEscapedVCardText(n, given);
    n += ";;;";
    std::string& fn = next("FN", nullptr);
    AppendEscapedVCardText(fn, given);
    if (!given.empty() && !family.empty())
        fn += ' ';
    AppendEscapedVCardText(fn, family);

    // `before` and `after` are written unescaped, as they hold the separators of a structured
    // value. For ADR they put the address into the third of seven components, where its own
    // semicolons, being escaped, cannot split it.
    const auto add = [&](const char* property, const char* type, const std::string& text,
                         const char* before = "", const char* after = "") {
        if (text.empty())
            return;
        std::string& value = next(property, type);
        value += before;
        AppendEscapedVCardText(value, text);
        value += after;
    };
    add("ORG", nullptr, contact.Company);
    add("TEL", "VOICE", contact.Phone);
    add("TEL", "FAX", contact.Fax);
    add("EMAIL", "INTERNET", contact.EMail);
    // The whole address is the street: the phone book does not know its parts.
    add("ADR", "WORK", contact.Address, ";;", ";;;;");
    add("NOTE", nullptr, contact.Notes);
    if (contact.Category >= 0 && contact.Category < CategoryCount)
        add("CATEGORIES", nullptr, categoryNames[static_cast<std::size_t>(contact.Category)]);
    // Drops the properties left from an earlier contact that had more fields filled.
    card.resize(used);
}

std::vector<VCardProperty> VCardPropertiesOf(const Contact& contact,
                                             const std::array<std::string, 15>& categoryNames)
{
    std::vector<VCardProperty> card;
    // Nine is the most one contact can give: N, FN and seven optional properties.
    card.reserve(9);
    AssignVCardProperties(contact, categoryNames, card);
    return card;
}

} // namespace karvel
