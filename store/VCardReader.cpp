/*
 * Turns vCard text, fed in chunks of any size, into cards that are handed to a callback one at a
 * time. Feed cuts the bytes into physical lines, PhysicalLine joins continued ones into logical
 * lines, and Property follows BEGIN and END and fills the current card, which EmitCard passes on.
 * Finish must follow the last Feed, or a last line without a line end and a card without END are
 * lost. Unfinished lines, the nesting depth and spare properties are kept in members between
 * calls. Values are stored with their backslash escapes, which the free functions at the end split
 * and undo.
 */
#include "store/VCardReader.h"

#include "store/CharacterSets.h"

#include <cstring>
#include <utility>

namespace karvel {

using namespace std::literals;
namespace {

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

bool EqualsFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The first of the characters of `set` in the text from `from` on, or npos.
// std::string_view::find_first_of looks each character up in the set with a
// library call; these lines are short and the sets two or three characters.
std::size_t FindAny(std::string_view text, std::string_view set, std::size_t from = 0)
{
    for (std::size_t i = from; i < text.size(); ++i)
        for (char c : set)
            if (text[i] == c)
                return i;
    return std::string_view::npos;
}

// The name of a line's property without its group, up to the first ';' or
// ':'; empty when the line has neither.
std::string_view PropertyName(std::string_view line)
{
    const std::size_t end = FindAny(line, ";:");
    if (end == std::string_view::npos)
        return {};
    std::string_view name = line.substr(0, end);
    // The dot is looked for only before the ';' or ':', so one in the value does not count:
    // "item1.TEL;TYPE=CELL:1.2" gives "TEL".
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
    return name;
}

// Where the value starts: just past the first colon outside double quotes.
std::size_t ValueStart(std::string_view line)
{
    // A quoted parameter value may hold a colon: in X;A="b:c":d the value starts at d.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i + 1;
    }
    return std::string_view::npos;
}

bool ContainsFolded(std::string_view text, std::string_view word)
{
    if (word.size() > text.size())
        return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (EqualsFolded(text.substr(i, word.size()), word))
            return true;
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "=XX" gives the byte XX; an '=' not followed by two hex digits stays.
std::string DecodeQuotedPrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "=C3=A9" gives the two bytes C3 A9, while "=4" at
        // the end is copied as it stands.
        if (text[i] == '=' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The 2.1 words that stand for an encoding rather than a type.
bool IsEncodingWord(std::string_view word)
{
    return EqualsFolded(word, "QUOTED-PRINTABLE") || EqualsFolded(word, "BASE64") ||
           EqualsFolded(word, "8BIT") || EqualsFolded(word, "7BIT");
}

// Reads the parameters from `at` (just past the name, on ';' or ':') to the
// colon that starts the value. Returns where the value starts, or npos.
std::size_t ReadParameters(std::string_view line, std::size_t at,
                           std::vector<VCardParameter>& parameters)
{
    while (at < line.size() && line[at] == ';') {
        ++at;
        const std::size_t nameEnd = FindAny(line, "=;:", at);
        if (nameEnd == std::string_view::npos)
            return std::string_view::npos;
        const std::string_view name = TrimBlanks(line.substr(at, nameEnd - at));
        at = nameEnd;
        // TEL;WORK;FAX:1 gives two TYPE parameters of one value each. The word keeps its letter
        // case, which is why HasType and Property compare it without regard to case.
        if (line[at] != '=') {
            // A bare 2.1 word: a type, or an encoding.
            if (!name.empty())
                parameters.push_back(
                    {IsEncodingWord(name) ? "ENCODING" : "TYPE", {std::string(name)}});
            continue;
        }
        // Stored in capitals because VCardProperty::Parameter compares names exactly.
        VCardParameter parameter{Upper(name), {}};
        const bool isType = parameter.Name == "TYPE"sv;
        ++at;
        // One round per value, quoted or not, as long as commas follow: TYPE=HOME,"work,voice"
        // gives HOME, work and voice.
        for (;;) {
            std::string value;
            if (at < line.size() && line[at] == '"') {
                const std::size_t close = line.find('"', at + 1);
                if (close == std::string_view::npos)
                    return std::string_view::npos;
                const std::string_view inside = line.substr(at + 1, close - at - 1);
                at = close + 1;
                if (isType) {
                    // TYPE="work,voice" lists two types.
                    std::size_t from = 0;
                    for (;;) {
                        const std::size_t comma = inside.find(',', from);
                        parameter.Values.emplace_back(inside.substr(
                            from, comma == std::string_view::npos ? inside.npos : comma - from));
                        if (comma == std::string_view::npos)
                            break;
                        from = comma + 1;
                    }
                } else {
                    // For any parameter but TYPE, a comma inside quotes is part of the value.
                    parameter.Values.emplace_back(inside);
                }
            } else {
                // The character that ends the value is left in place for the code below: a comma
                // brings another value, a semicolon the next parameter, a colon the end of the
                // parameters.
                const std::size_t end = FindAny(line, ",;:", at);
                if (end == std::string_view::npos)
                    return std::string_view::npos;
                parameter.Values.emplace_back(line.substr(at, end - at));
                at = end;
            }
            if (at < line.size() && line[at] == ',') {
                ++at;
                continue;
            }
            break;
        }
        parameters.push_back(std::move(parameter));
    }
    // Anything but a colon here, such as text right after a closing quote, makes the whole line
    // unusable, and Property drops it.
    if (at < line.size() && line[at] == ':')
        return at + 1;
    return std::string_view::npos;
}

} // namespace

// The comparison is exact, so the name must be given in capitals. Of several parameters with that
// name the first is returned.
const VCardParameter* VCardProperty::Parameter(std::string_view name) const
{
    for (const VCardParameter& p : Parameters)
        if (p.Name == name)
            return &p;
    return nullptr;
}

// Looks through every TYPE parameter, because bare 2.1 words give one each while the later form
// lists several values in one.
bool VCardProperty::HasType(std::string_view type) const
{
    for (const VCardParameter& p : Parameters)
        if (p.Name == "TYPE"sv)
            for (const std::string& v : p.Values)
                if (EqualsFolded(TrimBlanks(v), type))
                    return true;
    return false;
}

// Lower means more preferred. PREF=n gives n, TYPE=PREF counts as 1, and the lowest found wins, so
// PREF=2 together with TYPE=pref gives 1. Values such as 0 or "x" are ignored, and a property with
// no usable mark gives NotPreferred.
int VCardProperty::Preference() const
{
    int best = NotPreferred;
    for (const VCardParameter& p : Parameters) {
        if (p.Name == "PREF"sv && !p.Values.empty()) {
            int n = 0;
            const std::string_view digits = TrimBlanks(p.Values.front());
            bool ok = !digits.empty() && digits.size() <= 3;
            for (char c : digits) {
                if (c < '0' || c > '9')
                    ok = false;
                else
                    n = n * 10 + (c - '0');
            }
            if (ok && n >= 1 && n < best)
                best = n;
        }
    }
    if (HasType("PREF") && best > 1)
        best = 1;
    return best;
}

const VCardProperty* VCard::First(std::string_view name) const
{
    for (const VCardProperty& p : Properties)
        if (p.Name == name)
            return &p;
    return nullptr;
}

// An empty `wanted` keeps every property; it is tested for that before each call.
VCardReader::VCardReader(CardHandler onCard, PropertyFilter wanted)
    : onCard_(std::move(onCard)), wanted_(std::move(wanted))
{
}

// A chunk may end anywhere, even between CR and LF. The start of a line that is cut off waits in
// partial_ until a later call brings its end.
void VCardReader::Feed(const char* data, std::size_t size)
{
    const char* p = data;
    const char* const end = data + size;
    // The chunk before ended in CR, so an LF at the start of this one belongs to that line end and
    // must not count as an empty line. An empty chunk leaves the question open for the next.
    if (afterCarriageReturn_ && p < end) {
        afterCarriageReturn_ = false;
        if (*p == '\n')
            ++p;
    }
    // The next LF is looked for again only once it has been passed, so that
    // a file whose lines end in CR alone is not searched to its end per line.
    const char* lf = nullptr;
    while (p < end) {
        if (!lf || lf < p) {
            const void* lfHit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            // With no LF left, `end` stands in for it, which both bounds the search for a CR and
            // marks a line that is not complete yet.
            lf = lfHit ? static_cast<const char*>(lfHit) : end;
        }
        const void* crHit = std::memchr(p, '\r', static_cast<std::size_t>(lf - p));
        const char* eol = crHit ? static_cast<const char*>(crHit) : lf;
        if (eol == end) {
            partial_.append(p, end);
            return;
        }
        const char* next = eol + 1;
        if (*eol == '\r') {
            if (next < end && *next == '\n')
                ++next;
            else if (next == end)
                afterCarriageReturn_ = true;
        }
        // A line that lies whole in the chunk is passed on without a copy. The view is good only
        // during the call, so AppendToLine copies what has to be kept.
        if (partial_.empty()) {
            PhysicalLine(std::string_view(p, static_cast<std::size_t>(eol - p)));
        } else {
            partial_.append(p, eol);
            PhysicalLine(partial_);
            partial_.clear();
        }
        p = next;
    }
}

// The last line may lack its line end and the last card its END:VCARD; both still count. The
// pending line must be ended before the card is emitted, or its property would be missing from the
// card.
void VCardReader::Finish()
{
    if (!partial_.empty()) {
        PhysicalLine(partial_);
        partial_.clear();
    }
    afterCarriageReturn_ = false;
    EndLogicalLine();
    if (depth_ > 0) {
        EmitCard();
        depth_ = 0;
    }
}

// Whether a logical line is complete shows only when the next physical line arrives, so each one
// is held back until a line that does not continue it comes, or Finish.
void VCardReader::PhysicalLine(std::string_view line)
{
    if (haveLine_) {
        // A 2.1 quoted-printable value goes on after an '=' at the end of a
        // line; the next line is then part of it whatever it starts with.
        if (endsWithSoftBreak_ && LineIsQuotedPrintable()) {
            // A skipped property may have been cut after its header, so there is no '=' to take
            // back from it.
            if (!skipLine_)
                line_.pop_back();
            AppendToLine(line);
            return;
        }
        // Unfolding removes exactly one blank, and further ones belong to the text: "NOTE:ab"
        // followed by a line of two spaces and "cd" gives "NOTE:ab cd".
        if (!line.empty() && IsBlank(line.front())) {
            AppendToLine(line.substr(1));
            return;
        }
        EndLogicalLine();
    }
    StartLogicalLine(line);
}

void VCardReader::StartLogicalLine(std::string_view line)
{
    // Blanks before a line that continues nothing are not part of it.
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    // haveLine_ stays false, so a blank line starts nothing that a later line could continue.
    if (line.empty())
        return;
    haveLine_ = true;
    line_.clear();
    headerDone_ = false;
    endsWithSoftBreak_ = false;
    // The name decides before any continuation arrives whether the text is worth storing. Outside
    // a card, BEGIN is the only name of interest.
    const std::string name = Upper(PropertyName(line));
    if (depth_ == 0)
        skipLine_ = name != "BEGIN"sv;
    else
        skipLine_ = !name.empty() && name != "BEGIN"sv && name != "END"sv && name != "VERSION"sv &&
                    name != "AGENT"sv && wanted_ && !wanted_(name);
    AppendToLine(line);
}

void VCardReader::AppendToLine(std::string_view piece)
{
    if (!piece.empty())
        endsWithSoftBreak_ = piece.back() == '=';
    if (!skipLine_) {
        line_.append(piece);
        return;
    }
    // An unwanted property keeps only its name and parameters, enough to
    // tell where a quoted-printable value ends.
    if (headerDone_)
        return;
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
        line_.append(piece);
    } else {
        line_.append(piece.substr(0, colon + 1));
        headerDone_ = true;
    }
}

// Only the part before the value is searched, so the word inside a note does not count. The bare
// 2.1 word and ENCODING=QUOTED-PRINTABLE are both found.
bool VCardReader::LineIsQuotedPrintable() const
{
    std::string_view header = line_;
    const std::size_t colon = ValueStart(header);
    if (colon != std::string_view::npos)
        header = header.substr(0, colon);
    return ContainsFolded(header, "QUOTED-PRINTABLE");
}

void VCardReader::EndLogicalLine()
{
    if (!haveLine_)
        return;
    haveLine_ = false;
    if (skipLine_) {
        // A skipped property also ends the effect of an AGENT line before it.
        afterAgent_ = false;
        return;
    }
    Property(line_);
}

// Takes a complete logical line. BEGIN and END are handled before anything is discarded, so that
// the depth stays right even inside nested cards whose properties are thrown away.
void VCardReader::Property(std::string_view line)
{
    const std::size_t nameEnd = FindAny(line, ";:");
    if (nameEnd == std::string_view::npos)
        return; // not a property line
    std::string_view group, name = line.substr(0, nameEnd);
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
        group = name.substr(0, dot);
        name.remove_prefix(dot + 1);
    }
    const std::string upper = Upper(TrimBlanks(name));
    const std::size_t valueAt = ValueStart(line);
    const std::string_view rawValue =
        valueAt == std::string_view::npos ? std::string_view() : line.substr(valueAt);

    if (upper == "BEGIN"sv) {
        if (!EqualsFolded(TrimBlanks(rawValue), "VCARD"))
            return;
        // BEGIN:VCARD right after an AGENT line takes the depth from 1 to 2; the inner END brings
        // it back to 1 and the outer one to 0, so only the outer card is emitted.
        if (depth_ > 0 && afterAgent_) {
            ++depth_; // a card inside a 2.1 AGENT property
        } else {
            // A card that never ended ends where the next one begins.
            if (depth_ > 0)
                EmitCard();
            depth_ = 1;
            // Counts outer cards when they begin; nested ones are left out.
            ++cards_;
        }
        afterAgent_ = false;
        return;
    }
    if (depth_ == 0)
        return;
    if (upper == "END"sv) {
        if (!EqualsFolded(TrimBlanks(rawValue), "VCARD"))
            return;
        if (--depth_ == 0)
            EmitCard();
        afterAgent_ = false;
        return;
    }
    // Set anew by each property line, so a BEGIN counts as nested only when it directly follows
    // AGENT.
    afterAgent_ = upper == "AGENT"sv;
    if (depth_ > 1)
        return; // a property of a nested card
    if (upper == "VERSION"sv) {
        card_.Version = std::string(TrimBlanks(rawValue));
        return;
    }
    // Asked again because StartLogicalLine lets AGENT through whatever the filter says, as well as
    // lines whose name was still incomplete.
    if (wanted_ && !wanted_(upper))
        return;

    VCardProperty& property = NewProperty();
    property.Group.assign(group);
    property.Name.assign(upper);
    if (ReadParameters(line, nameEnd, property.Parameters) == std::string_view::npos) {
        DropLastProperty(); // no value: not a property
        return;
    }
    std::string encoding;
    if (const VCardParameter* e = property.Parameter("ENCODING"); e && !e->Values.empty())
        encoding = Upper(TrimBlanks(e->Values.front()));
    // Binary data stays the encoded text it is, without any character set conversion.
    if (encoding == "BASE64"sv || encoding == "B"sv) {
        property.Value.assign(rawValue);
        return;
    }
    // A view into the property's own parameters, which must not change until the conversion is
    // done.
    std::string_view charset;
    if (const VCardParameter* c = property.Parameter("CHARSET"); c && !c->Values.empty())
        charset = c->Values.front();
    // Quoted-printable has to be undone before the character set is applied: "=E9" is only the
    // byte E9, and the character set tells which character that is.
    if (encoding == "QUOTED-PRINTABLE"sv)
        ToUtf8(DecodeQuotedPrintable(rawValue), charset, property.Value);
    else
        ToUtf8(rawValue, charset, property.Value);
}

VCardProperty& VCardReader::NewProperty()
{
    if (spare_.empty())
        return card_.Properties.emplace_back();
    // A property of an earlier card, whose texts keep their memory.
    VCardProperty& property = card_.Properties.emplace_back(std::move(spare_.back()));
    spare_.pop_back();
    // The texts and parameters still hold data of an earlier card.
    property.Group.clear();
    property.Name.clear();
    property.Parameters.clear();
    property.Value.clear();
    return property;
}

void VCardReader::DropLastProperty()
{
    spare_.push_back(std::move(card_.Properties.back()));
    card_.Properties.pop_back();
}

// The handler may change the card or move it out, as ParseVCards does. Clearing afterwards brings
// whatever remains into a known empty state for the next card; resetting the depth is left to the
// caller.
void VCardReader::EmitCard()
{
    onCard_(card_);
    // Whatever the handler left in the card is used again for the next.
    for (VCardProperty& property : card_.Properties)
        spare_.push_back(std::move(property));
    card_.Properties.clear();
    card_.Version.clear();
    afterAgent_ = false;
}

std::vector<VCard> ParseVCards(std::string_view text)
{
    std::vector<VCard> cards;
    VCardReader reader([&](VCard& card) { cards.push_back(std::move(card)); });
    reader.Feed(text.data(), text.size());
    reader.Finish();
    return cards;
}

namespace {

// Splits at unescaped ';' (components) and, when asked, ',' (values), and
// unescapes every piece.
template <class OnValue, class OnComponentEnd>
void ScanValue(std::string_view value, bool splitSemicolons, bool splitCommas, OnValue&& onValue,
               OnComponentEnd&& onComponentEnd)
{
    // A value is reported at each separator and once more at the end, so an empty text still gives
    // one empty value. With both splits on, "a,b;c" reports a, b, component end, c, component end.
    std::string piece;
    std::size_t run = 0; // the first character not yet added to the piece
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            // `run` still lies at or before the backslash, so the final append takes it along.
            if (i + 1 == value.size())
                break; // a backslash at the end stays
            piece.append(value.substr(run, i - run));
            const char next = value[i + 1];
            if (next == 'n' || next == 'N') {
                piece += '\n';
            } else if (next == ',' || next == ';' || next == '\\') {
                piece += next;
            } else {
                // An unknown escape keeps its backslash: \x stays \x.
                piece += c;
                piece += next;
            }
            ++i;
            // Both characters are passed, so an escaped one is never looked at as a separator or a
            // new escape. Two backslashes and a semicolon give one backslash and then a real
            // separator.
            run = i + 1;
        } else if ((c == ';' && splitSemicolons) || (c == ',' && splitCommas)) {
            piece.append(value.substr(run, i - run));
            onValue(std::move(piece));
            // A string that was moved from has unspecified content, so it is cleared before it is
            // filled again.
            piece.clear();
            if (c == ';')
                onComponentEnd();
            run = i + 1;
        }
    }
    piece.append(value.substr(run));
    onValue(std::move(piece));
    onComponentEnd();
}

} // namespace

std::vector<std::vector<std::string>> VCardComponents(std::string_view value, bool splitCommas)
{
    // One component is open from the start and each component end opens another: "a,b;c" with
    // commas split gives {a, b}, {c} and an empty third.
    std::vector<std::vector<std::string>> components(1);
    ScanValue(
        value, true, splitCommas,
        [&](std::string piece) { components.back().push_back(std::move(piece)); },
        [&] { components.emplace_back(); });
    components.pop_back(); // the empty one the last end opened
    return components;
}

// Counts components from 0 and joins the non-empty values of the chosen one with spaces: index 1
// of "Doe;Jane,Ann" gives "Jane Ann" when commas split and "Jane,Ann" when they do not. An index
// past the last component gives an empty text.
std::string VCardComponent(std::string_view value, std::size_t index, bool splitCommas)
{
    std::string text;
    std::size_t component = 0;
    ScanValue(
        value, true, splitCommas,
        [&](std::string piece) {
            if (component != index || piece.empty())
                return;
            if (!text.empty())
                text += ' ';
            text += piece;
        },
        [&] { ++component; });
    return text;
}

// Semicolons are ordinary characters here. An empty value gives a list of one empty string, not an
// empty list.
std::vector<std::string> VCardListValues(std::string_view value)
{
    std::vector<std::string> values;
    ScanValue(
        value, false, true, [&](std::string piece) { values.push_back(std::move(piece)); }, [] {});
    return values;
}

// With both splits off, ScanValue reports exactly one value, so the assignment overwrites nothing.
std::string UnescapeVCardText(std::string_view value)
{
    std::string text;
    ScanValue(
        value, false, false, [&](std::string piece) { text = std::move(piece); }, [] {});
    return text;
}

} // namespace karvel
