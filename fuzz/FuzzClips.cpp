// The clip templates and the program launch built from them: the template
// language against a plain reading of its rules, the name reordering, and
// the launch rule that no contact value may pick or split what is started.
#include "FuzzInput.h"
#include "mainwindow/Clips.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

using namespace karvel;

namespace {

// The input: one flag byte, then NUL-separated pieces: template, program
// setting, Name, Company, Phone, Fax, EMail, Address.
std::vector<std::string> Pieces(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> pieces(8);
    std::size_t k = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && k + 1 < pieces.size())
            ++k;
        else
            pieces[k] += static_cast<char>(data[i]);
    }
    return pieces;
}

// The rules as a user reads them: after a dollar sign each digit 1..6 is
// tried once in rising order against the next character.
std::string PlainExpand(const std::string& t, const std::array<std::string, 6>& values)
{
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '$') {
            out += t[i];
            continue;
        }
        for (char digit = '1'; digit <= '6'; ++digit)
            if (i + 1 < t.size() && t[i + 1] == digit)
                out += values[static_cast<std::size_t>(digit - '1')], ++i;
    }
    return out;
}

std::size_t CountOf(const std::string& s, char ch)
{
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), ch));
}

bool OnlyAddressSafe(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
               b == '-' || b == '.' || b == '_' || b == '~' || b == '@' || b == '%';
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool givenNameFirst = data[0] & 1;
    const std::vector<std::string> p = Pieces(data + 1, size - 1);
    const std::string& tmpl = p[0];
    const std::string& setting = p[1];
    Contact c;
    c.Name = p[2];
    c.Company = p[3];
    c.Phone = p[4];
    c.Fax = p[5];
    c.EMail = p[6];
    c.Address = p[7];

    // ReorderName: every non-space character kept, exactly one space.
    const std::string reordered = ReorderName(c.Name);
    if (CountOf(reordered, ' ') != 1 ||
        reordered.size() != c.Name.size() - CountOf(c.Name, ' ') + 1)
        fuzz::Fail("ReorderName keeps the characters and puts one space");
    std::string a = reordered, b = c.Name;
    a.erase(std::remove(a.begin(), a.end(), ' '), a.end());
    b.erase(std::remove(b.begin(), b.end(), ' '), b.end());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b)
        fuzz::Fail("ReorderName keeps the characters");

    const std::array<std::string, 6> values{
        givenNameFirst ? reordered : c.Name, c.Company, c.Phone, c.Fax, c.EMail, c.Address};
    if (ExpandTemplate(tmpl, c, givenNameFirst) != PlainExpand(tmpl, values))
        fuzz::Fail("ExpandTemplate follows the placeholder rules");
    if (tmpl.find('$') == std::string::npos && ExpandTemplate(tmpl, c, givenNameFirst) != tmpl)
        fuzz::Fail("a template without a dollar sign is copied unchanged");

    // No argument of the parameter text is longer than the text.
    std::size_t total = 0;
    for (const std::string& arg : SplitCommandLine(setting))
        total += arg.size();
    if (total > setting.size())
        fuzz::Fail("split arguments longer than their text");

    if (!OnlyAddressSafe(PercentEncodeValue(c.Address)))
        fuzz::Fail("a percent-encoded value holds a character an address gives meaning to");

    // The launch: with the values of another contact, what is started stays
    // the same whenever values could otherwise choose it.
    const ClipLaunch launch = BuildClipLaunch(setting, c, givenNameFirst);
    Contact other;
    other.Name = other.Company = other.Phone = other.Fax = other.EMail = other.Address = "x";
    const ClipLaunch plain = BuildClipLaunch(setting, other, givenNameFirst);
    switch (launch.kind) {
    case ClipLaunch::Kind::Program:
        if (launch.Target != plain.Target && plain.kind == ClipLaunch::Kind::Program)
            fuzz::Fail("a contact value changed the program started");
        if (launch.Arguments.size() != plain.Arguments.size() &&
            plain.kind == ClipLaunch::Kind::Program)
            fuzz::Fail("a contact value changed the number of arguments");
        if (const ProgramSetting split = SplitProgramSetting(setting); split.HasSpace) {
            const std::vector<std::string> written = SplitCommandLine(split.Parameters);
            for (std::size_t k = 0; k < launch.Arguments.size() && k < written.size(); ++k)
                if (!launch.Arguments[k].empty() && launch.Arguments[k][0] == '-' &&
                    (written[k].empty() || written[k][0] != '-'))
                    fuzz::Fail("a contact value began an argument with an option's dash");
        }
        break;
    case ClipLaunch::Kind::Address:
        if (plain.kind != ClipLaunch::Kind::Address)
            fuzz::Fail("a contact value turned an address into something else");
        break;
    case ClipLaunch::Kind::Document:
        // Values cannot lead the document out of the folder the setting names.
        if (CountOf(launch.Target, '/') != CountOf(setting, '/'))
            fuzz::Fail("a contact value added a path step to a document");
        break;
    case ClipLaunch::Kind::Refused:
        break;
    }
    return 0;
}
