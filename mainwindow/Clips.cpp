#include "mainwindow/Clips.h"

#include "store/AnsiText.h"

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

} // namespace

std::string ExpandTemplate(const std::string& tmpl, const Contact& c, bool givenNameFirst)
{
    return ExpandTemplate(tmpl, c, givenNameFirst, nullptr);
}

std::string ExpandTemplate(const std::string& tmpl, const Contact& c, bool givenNameFirst,
                           const std::function<std::string(const std::string&)>& encode)
{
    // ReorderName never returns an empty text, so empty means "not reordered".
    const std::string reordered = givenNameFirst ? ReorderName(c.Name) : std::string();
    std::string out;
    out.reserve(tmpl.size());
    const std::size_t n = tmpl.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (tmpl[i] != '$') {
            out += tmpl[i];
            continue;
        }
        // Each digit is tried once, in rising order, against the character
        // after the current position; a match consumes it. So "$135" is three
        // placeholders, "$21" is Company followed by "1", and "$7" is "7".
        for (int digit = 1; digit <= 6; ++digit) {
            if (i + 1 < n && tmpl[i + 1] == static_cast<char>('0' + digit)) {
                const std::string& value = PlaceholderValue(c, digit, reordered);
                out += encode ? encode(value) : value;
                ++i;
            }
        }
    }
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
            launch.Arguments.push_back(
                !scheme.empty() && scheme != "file"
                    ? ExpandTemplate(arg, c, givenNameFirst, PercentEncodeValue)
                    : ExpandTemplate(arg, c, givenNameFirst));
            // A value at the start of an argument must not turn it into an
            // option of the program ("-e command" for a mailer).
            const std::string& expanded = launch.Arguments.back();
            if (!expanded.empty() && expanded[0] == '-' && (arg.empty() || arg[0] != '-')) {
                launch.kind = ClipLaunch::Kind::Refused;
                launch.Target.clear();
                launch.Arguments.clear();
                return launch;
            }
        }
        return launch;
    }

    // Without a space the whole setting is expanded. Find out whether any
    // value went into it.
    bool usesValues = false;
    std::string unsafeValue; // a value that would step out of a folder
    launch.Program = ExpandTemplate(programSetting, c, givenNameFirst, [&](const std::string& v) {
        usesValues = true;
        if (v.find('/') != std::string::npos || v == "." || v == "..")
            unsafeValue = v;
        return v;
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
    if (scheme == "file" || !unsafeValue.empty() || launch.Program.empty()) {
        launch.kind = ClipLaunch::Kind::Refused;
        return launch;
    }
    launch.kind = ClipLaunch::Kind::Document;
    launch.Target = launch.Program;
    return launch;
}

} // namespace karvel
