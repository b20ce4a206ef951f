#include "mainwindow/Clips.h"

#include "store/AnsiText.h"

#include <algorithm>

namespace karvel {
namespace {

const std::string& PlaceholderValue(const Contact& c, int digit, const std::string& reorderedName)
{
    switch (digit) {
    case 1:
        return reorderedName.empty() ? c.Name : reorderedName;
    case 2:
        return c.Company;
    case 3:
        return c.Phone;
    case 4:
        return c.Fax;
    case 5:
        return c.EMail;
    default:
        return c.Address;
    }
}

// The blanks that separate arguments: space, the controls TAB to CR, and the
// no-break space.
bool IsBlank(unsigned char ch)
{
    return ch == ' ' || (ch >= 0x09 && ch <= 0x0D) || ch == 0xA0;
}

bool IsAsciiAlpha(unsigned char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

bool IsAsciiDigit(unsigned char ch)
{
    return ch >= '0' && ch <= '9';
}

// Walks a template by the placeholder rules: each character of the setting's
// own text goes to `literal`, each placeholder's digit and value to `value`.
template <class Literal, class Value>
void WalkTemplate(const std::string& tmpl, const Contact& c, bool givenNameFirst, Literal literal,
                  Value value)
{
    // ReorderName never returns an empty text, so empty means "not reordered".
    const std::string reordered = givenNameFirst ? ReorderName(c.Name) : std::string();
    const std::size_t n = tmpl.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (tmpl[i] != '$') {
            literal(tmpl[i]);
            continue;
        }
        // Each digit is tried once, in rising order, against the character
        // after the current position; a match consumes it. So "$135" is three
        // placeholders, "$21" is Company followed by "1", and "$7" is "7".
        for (int digit = 1; digit <= 6; ++digit) {
            if (i + 1 < n && tmpl[i + 1] == static_cast<char>('0' + digit)) {
                value(digit, PlaceholderValue(c, digit, reordered));
                ++i;
            }
        }
    }
}

} // namespace

std::string ExpandTemplate(const std::string& tmpl, const Contact& c, bool givenNameFirst)
{
    return ExpandTemplate(tmpl, c, givenNameFirst, nullptr);
}

std::string ExpandTemplate(const std::string& tmpl, const Contact& c, bool givenNameFirst,
                           const std::function<std::string(const std::string&)>& encode)
{
    std::string out;
    out.reserve(tmpl.size());
    WalkTemplate(
        tmpl, c, givenNameFirst, [&](char ch) { out += ch; },
        [&](int, const std::string& value) { out += encode ? encode(value) : value; });
    return out;
}

std::string ReorderName(const std::string& name)
{
    std::string front, back;
    bool afterSpace = false;
    for (char ch : name) {
        if (ch == ' ') {
            afterSpace = true;
            continue;
        }
        (afterSpace ? back : front) += ch;
    }
    return back + ' ' + front;
}

ProgramSetting SplitProgramSetting(const std::string& setting)
{
    ProgramSetting split;
    const std::size_t space = setting.find(' ');
    if (space == std::string::npos) {
        split.Program = setting;
        return split;
    }
    split.Program = setting.substr(0, space);
    split.Parameters = setting.substr(space + 1);
    split.HasSpace = true;
    return split;
}

std::vector<std::string> SplitCommandLine(const std::string& command)
{
    std::vector<std::string> args;
    std::string current;
    bool inQuote = false;
    int quoteRun = 0;
    for (unsigned char ch : command) {
        if (ch == '"') {
            ++quoteRun;
            if (quoteRun == 3) {
                // Three quotes in a row: one literal quote, the flag unchanged.
                quoteRun = 0;
                current += '"';
            }
            continue;
        }
        if (quoteRun == 1)
            inQuote = !inQuote; // two quotes in a row open and close again
        quoteRun = 0;
        if (!inQuote && IsBlank(ch)) {
            if (!current.empty()) {
                args.push_back(current);
                current.clear();
            }
        } else {
            current += static_cast<char>(ch);
        }
    }
    if (!current.empty())
        args.push_back(current);
    return args;
}

std::string UrlScheme(const std::string& text)
{
    if (text.empty() || !IsAsciiAlpha(static_cast<unsigned char>(text[0])))
        return {};
    std::size_t i = 1;
    while (i < text.size()) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (IsAsciiAlpha(ch) || IsAsciiDigit(ch) || ch == '+' || ch == '-' || ch == '.') {
            ++i;
            continue;
        }
        break;
    }
    // "C:" is a drive letter, not a scheme.
    if (i >= text.size() || text[i] != ':' || i < 2)
        return {};
    std::string scheme = text.substr(0, i);
    for (char& ch : scheme)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return scheme;
}

std::string PercentEncodeValue(const std::string& ansi)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : AnsiToUtf8(ansi)) {
        if (IsAsciiAlpha(ch) || IsAsciiDigit(ch) || ch == '-' || ch == '.' || ch == '_' ||
            ch == '~' || ch == '@') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 0x0F];
        }
    }
    return out;
}

namespace {

const char* FieldName(int digit)
{
    static constexpr const char* names[] = {"Name", "Company", "Phone", "Fax", "E-mail", "Address"};
    return names[digit - 1];
}

// A value as the refusal quotes it: whole when short.
std::string Quoted(const std::string& value)
{
    constexpr std::size_t shown = 60;
    return '"' + (value.size() > shown ? value.substr(0, shown) + "..." : value) + '"';
}

// An expanded argument, and where the values stand in it.
struct Expansion
{
    struct Piece
    {
        std::size_t begin, end;
        int digit;
    };
    std::string text;
    std::vector<Piece> values; // in order, none empty

    // The placeholder whose value holds the character at `pos`; 0 for the
    // setting's own text.
    int DigitAt(std::size_t pos) const
    {
        auto after = std::upper_bound(values.begin(), values.end(), pos,
                                      [](std::size_t p, const Piece& v) { return p < v.begin; });
        if (after == values.begin())
            return 0;
        --after;
        return pos < after->end ? after->digit : 0;
    }
};

Expansion ExpandWithOrigins(const std::string& arg, const Contact& c, bool givenNameFirst)
{
    Expansion out;
    WalkTemplate(
        arg, c, givenNameFirst, [&](char ch) { out.text += ch; },
        [&](int digit, const std::string& value) {
            if (value.empty())
                return;
            out.values.push_back({out.text.size(), out.text.size() + value.size(), digit});
            out.text += value;
        });
    return out;
}

bool IsPairSeparator(char ch)
{
    return ch == ',' || ch == '&' || ch == ';' || ch == '?';
}

bool IsKeyCharacter(unsigned char ch)
{
    return IsAsciiAlpha(ch) || IsAsciiDigit(ch) || ch == '_' || ch == '.' || ch == '-';
}

// An argument that the setting itself writes as a list of key=value pairs
// ("to=$5,subject=$1", or a query "...?to=$5&subject=$1") is read so by the
// program: a value that brings a separator and a key of its own would add a
// field, a recipient or an attachment. Returns the digit of the first such
// value, 0 when there is none; `key` gets the key it would add.
int ValueAddingKey(const Expansion& arg, std::string& key)
{
    const std::string& text = arg.text;
    bool isList = false;
    int adding = 0;
    const std::size_t n = text.size();
    for (std::size_t start = 0; start < n; ++start) {
        if (start > 0 && !IsPairSeparator(text[start - 1]))
            continue;
        std::size_t i = start;
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= n || !IsAsciiAlpha(static_cast<unsigned char>(text[i])))
            continue;
        const std::size_t keyStart = i;
        while (i < n && IsKeyCharacter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t keyEnd = i;
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= n || text[i] != '=')
            continue;
        // The pair's separator, its key and its "=": from which value, if any?
        int from = start > 0 ? arg.DigitAt(start - 1) : 0;
        for (std::size_t k = start; k <= i && from == 0; ++k)
            from = arg.DigitAt(k);
        if (from == 0) {
            isList = true;
        } else if (adding == 0) {
            adding = from;
            key = text.substr(keyStart, keyEnd - keyStart);
        }
    }
    return isList ? adding : 0;
}

std::string ContactValue(const Contact& c, int digit, bool givenNameFirst)
{
    return PlaceholderValue(c, digit, givenNameFirst ? ReorderName(c.Name) : std::string());
}

ClipLaunch Refusal(ClipLaunch launch, std::string reason)
{
    launch.kind = ClipLaunch::Kind::Refused;
    launch.Target.clear();
    launch.Arguments.clear();
    launch.Reason = std::move(reason);
    return launch;
}

} // namespace

ClipLaunch BuildClipLaunch(const std::string& programSetting, const Contact& c, bool givenNameFirst)
{
    ClipLaunch launch;
    const ProgramSetting split = SplitProgramSetting(programSetting);
    if (split.HasSpace) {
        // The program part is taken as written; only the arguments carry
        // values, each expanded on its own after the split, so a value can
        // never add, remove or split an argument. An argument that is an
        // address ("mailto:$5?subject=$1") gets its values percent-encoded,
        // so that they cannot add fields or recipients to it either.
        launch.Program = split.Program;
        launch.Target = split.Program;
        for (const std::string& arg : SplitCommandLine(split.Parameters)) {
            const std::string scheme = UrlScheme(arg.substr(0, arg.find('$')));
            if (!scheme.empty() && scheme != "file") {
                // Encoded, a value holds no separator or "=" of its own.
                launch.Arguments.push_back(
                    ExpandTemplate(arg, c, givenNameFirst, PercentEncodeValue));
                continue;
            }
            Expansion expanded = ExpandWithOrigins(arg, c, givenNameFirst);
            // A value at the start of an argument must not turn it into an
            // option of the program ("-e command" for a mailer).
            if (!expanded.text.empty() && expanded.text[0] == '-' &&
                (arg.empty() || arg[0] != '-')) {
                const int digit = expanded.DigitAt(0);
                const std::string what = digit != 0
                                             ? std::string("The ") + FieldName(digit) + " " +
                                                   Quoted(ContactValue(c, digit, givenNameFirst))
                                             : "The argument " + Quoted(arg);
                return Refusal(std::move(launch), what + " would begin an argument with \"-\", "
                                                         "which the program would take for an "
                                                         "option.");
            }
            std::string key;
            if (const int digit = ValueAddingKey(expanded, key)) {
                return Refusal(std::move(launch),
                               std::string("The ") + FieldName(digit) + " " +
                                   Quoted(ContactValue(c, digit, givenNameFirst)) +
                                   " would add the key \"" + key +
                                   "\" to the list of keys and values \"" + arg + "\".");
            }
            launch.Arguments.push_back(std::move(expanded.text));
        }
        return launch;
    }

    // Without a space the whole setting is expanded. Find out whether any
    // value went into it.
    bool usesValues = false;
    int unsafeDigit = 0; // a value that would step out of a folder
    std::string unsafeValue;
    WalkTemplate(
        programSetting, c, givenNameFirst, [&](char ch) { launch.Program += ch; },
        [&](int digit, const std::string& v) {
            usesValues = true;
            launch.Program += v;
            if (unsafeDigit == 0 && (v.find('/') != std::string::npos || v == "." || v == "..")) {
                unsafeDigit = digit;
                unsafeValue = v;
            }
        });
    if (!usesValues) {
        launch.Target = launch.Program;
        return launch;
    }

    // The setting's own text before the first placeholder decides what the
    // target is; values can then only fill it in.
    const std::string literalPrefix = programSetting.substr(0, programSetting.find('$'));
    const std::string scheme = UrlScheme(literalPrefix);
    if (!scheme.empty() && scheme != "file") {
        launch.kind = ClipLaunch::Kind::Address;
        launch.Target = ExpandTemplate(programSetting, c, givenNameFirst, PercentEncodeValue);
        return launch;
    }
    // A file address would decode "%2F" back into a path step, so it gets
    // no values; neither does a document name that a value could lead out
    // of its folder.
    if (scheme == "file")
        return Refusal(std::move(launch), "Contact values are not put into a file address, "
                                          "where they could name any file.");
    if (unsafeDigit != 0)
        return Refusal(std::move(launch), std::string("The ") + FieldName(unsafeDigit) + " " +
                                              Quoted(unsafeValue) +
                                              " would lead out of the document's folder.");
    if (launch.Program.empty())
        return Refusal(std::move(launch), "The contact's values leave no name of a document.");
    launch.kind = ClipLaunch::Kind::Document;
    launch.Target = launch.Program;
    return launch;
}

} // namespace karvel
