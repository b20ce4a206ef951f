/*
 * Tests how a clip setting and a contact become text, an opened address or document, or a program
 * run with arguments. The first tests pin down the building blocks: filling in placeholders,
 * reordering names, splitting settings and command lines, finding URL schemes and
 * percent-encoding. The BuildClipLaunch tests then check the combined result, including what is
 * refused and which reason is given. Contacts are made locally from one sample, so a test may
 * change its fields without touching another test.
 */
#include "mainwindow/Clips.h"

#include <gtest/gtest.h>

namespace karvel {
namespace {

// The six fields behind $1 to $6 hold distinct values, so a mixed-up placeholder shows in the
// result. Notes and Category are filled although no placeholder expects them.
Contact Sample()
{
    Contact c;
    c.Name = "Smith John";
    c.Company = "Acme";
    c.Phone = "555";
    c.Fax = "666";
    c.EMail = "j@x.org";
    c.Address = "Main St";
    c.Notes = "never shown";
    c.Category = 3;
    return c;
}

TEST(ExpandTemplate, Placeholders)
{
    struct Case
    {
        const char* tmpl;
        bool givenNameFirst;
        const char* expected;
    };
    // After one dollar sign, digits keep expanding as long as they rise: $135 gives name, phone
    // and e-mail, but in $21 the 1 is plain text because it does not follow upwards. A dollar sign
    // that introduces no digit from 1 to 6 is dropped, and what follows is read afresh, so $$1
    // still gives the name.
    const Case cases[] = {
        {"", false, ""},
        {"Dear sir, 100% sure", false, "Dear sir, 100% sure"},
        {"$1", false, "Smith John"},
        {"$1", true, "John Smith"},
        {"$2|$3|$4|$5|$6", false, "Acme|555|666|j@x.org|Main St"},
        {"$7", false, "7"},
        {"$0", false, "0"},
        {"$a", false, "a"},
        {"$$1", false, "Smith John"},
        {"$11", false, "Smith John1"},
        {"$12", false, "Smith JohnAcme"},
        {"$135", false, "Smith John555j@x.org"},
        {"$123456", false, "Smith JohnAcme555666j@x.orgMain St"},
        {"$21", false, "Acme1"},
        {"$654", false, "Main St54"},
        {"end$", false, "end"},
        {"$", false, ""},
        {"$5$4", false, "j@x.org666"},
        {"To: $1 <$5>", true, "To: John Smith <j@x.org>"},
    };
    const Contact c = Sample();
    for (const Case& k : cases)
        EXPECT_EQ(ExpandTemplate(k.tmpl, c, k.givenNameFirst), k.expected) << k.tmpl;
}

TEST(ExpandTemplate, ValuesAreInsertedAsStored)
{
    Contact c = Sample();
    c.Name = "$2 \xE9\"";
    c.EMail.clear();
    // A dollar sign inside a value is not expanded again; an empty value is empty.
    EXPECT_EQ(ExpandTemplate("[$1][$5]", c, false), "[$2 \xE9\"][]");
    // The optional last argument transforms a value before it is inserted. It runs for the empty
    // e-mail too, which therefore yields "<>" rather than nothing.
    EXPECT_EQ(ExpandTemplate("$1$5", c, false, [](const std::string& v) { return "<" + v + ">"; }),
              "<$2 \xE9\"><>");
}

TEST(ReorderName, Words)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // The text before the first space moves to the end behind one space, and the remaining spaces
    // vanish: "van der Berg" becomes "derBerg van". With a leading space the moved part is empty,
    // giving "SmithJohn " with a trailing space; a single word gains a leading one.
    const Case cases[] = {
        {"Smith John", "John Smith"},    {"Smith", " Smith"},
        {"van der Berg", "derBerg van"}, {" Smith John", "SmithJohn "},
        {"Smith  John ", "John Smith"},  {"", " "},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ReorderName(k.name), k.expected) << '"' << k.name << '"';
}

TEST(SplitProgramSetting, FirstSpace)
{
    struct Case
    {
        const char* setting;
        const char* program;
        const char* parameters;
        bool hasSpace;
    };
    // The cut is at the first space even inside a path, so "/opt/My Mailer/bin" loses its tail to
    // the parameters. HasSpace tells an absent parameter part from a split one, which matters
    // because BuildClipLaunch expands the program part only when there was no space.
    const Case cases[] = {
        {"mailer -to $5 now", "mailer", "-to $5 now", true},
        {"mailto:$5", "mailto:$5", "", false},
        {" $1", "", "$1", true},
        {"/opt/My Mailer/bin", "/opt/My", "Mailer/bin", true},
        {"", "", "", false},
    };
    for (const Case& k : cases) {
        const ProgramSetting s = SplitProgramSetting(k.setting);
        EXPECT_EQ(s.Program, k.program) << k.setting;
        EXPECT_EQ(s.Parameters, k.parameters) << k.setting;
        EXPECT_EQ(s.HasSpace, k.hasSpace) << k.setting;
    }
}

TEST(SplitCommandLine, BlanksAndQuotes)
{
    using Args = std::vector<std::string>;
    struct Case
    {
        const char* command;
        Args expected;
    };
    // Three quotes in a row stand for one literal quote and leave the quoted state as it was, so
    // the blank before "now" still belongs to the argument. An empty pair of quotes makes no
    // argument, and an unclosed quote runs to the end. Byte 0xA0 separates like a blank; its
    // literal is written in two pieces because the hex escape would otherwise swallow the b.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b", {"a", "b"}},
        {"  a \t  b  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y z", {"xa by", "z"}},
        {"\"\"", {}},
        {"x\"\"y", {"xy"}},
        {"\"\"\"", {"\""}},
        {"\"say \"\"\"hi\"\"\" now\"", {"say \"hi\" now"}},
        {"\"open to the end", {"open to the end"}},
        {"a\xA0"
         "b",
         {"a", "b"}},
        {"$1 \"$2 $3\"", {"$1", "$2 $3"}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SplitCommandLine(k.command), k.expected) << k.command;
}

TEST(UrlScheme, Recognised)
{
    EXPECT_EQ(UrlScheme("mailto:$5"), "mailto");
    EXPECT_EQ(UrlScheme("HTTPS://x"), "https");
    EXPECT_EQ(UrlScheme("web+fax:1"), "web+fax");
    // A single letter before the colon is not taken as a scheme, which keeps a drive path from
    // being read as an address.
    EXPECT_EQ(UrlScheme("C:\\mail.exe"), "");
    EXPECT_EQ(UrlScheme("/usr/bin/x:y"), "");
    EXPECT_EQ(UrlScheme("mailer"), "");
    EXPECT_EQ(UrlScheme("1x:y"), "");
}

TEST(PercentEncodeValue, OnlySafeCharactersStay)
{
    EXPECT_EQ(PercentEncodeValue("a.b-c_d~e@f.org"), "a.b-c_d~e@f.org");
    // The percent sign itself is encoded, so a value that already contains something like %20
    // arrives as those characters and not as a blank.
    EXPECT_EQ(PercentEncodeValue("a b,c?d&e=f#g/h%i+j"), "a%20b%2Cc%3Fd%26e%3Df%23g%2Fh%25i%2Bj");
    // Windows-1252 e acute becomes its UTF-8 bytes.
    EXPECT_EQ(PercentEncodeValue("\xE9"), "%C3%A9");
}

TEST(BuildClipLaunch, ArgumentsAreSplitBeforeExpansion)
{
    Contact c = Sample();
    c.Name = "O'Brien \"Bob\" ; $(touch /tmp/x) `id` && echo";
    c.Fax.clear();
    // The quotes in the setting group "$1 / $2" into one argument before the name goes in, so the
    // name's own quotes, blanks and shell characters split nothing.
    const ClipLaunch l = BuildClipLaunch("mailer --to=$5 \"$1 / $2\" $4 $$3", c, false);
    EXPECT_EQ(l.kind, ClipLaunch::Kind::Program);
    EXPECT_EQ(l.Program, "mailer");
    EXPECT_EQ(l.Target, "mailer");
    // The empty fax remains as an empty argument, so later arguments keep their positions. This
    // differs from an empty pair of quotes in the setting, which SplitCommandLine drops.
    const std::vector<std::string> expected = {"--to=j@x.org", c.Name + " / Acme", "", "555"};
    EXPECT_EQ(l.Arguments, expected);
}

TEST(BuildClipLaunch, ProgramPart)
{
    struct Case
    {
        const char* setting;
        ClipLaunch::Kind kind;
        const char* program; // as the failure message names it
        const char* target;
    };
    using K = ClipLaunch::Kind;
    // Without a space, the kind depends on whether a contact value was inserted: "mailto:" has
    // none and stays a program, while "mailto:$5" is an address. "mail$$er" merely loses its
    // dollar signs, so it too is a program.
    const Case cases[] = {
        // With a space the program part is never expanded.
        {"$2mail x", K::Program, "$2mail", "$2mail"},
        {" $1", K::Program, "", ""},
        // Without one the whole setting is.
        {"mail$$er", K::Program, "mailer", "mailer"},
        {"mailto:", K::Program, "mailto:", "mailto:"},
        {"mailto:$5", K::Address, "mailto:j@x.org", "mailto:j@x.org"},
        {"/home/me/letters/$2.txt", K::Document, "/home/me/letters/Acme.txt",
         "/home/me/letters/Acme.txt"},
        {"$2", K::Document, "Acme", "Acme"},
        {"file:///tmp/$2", K::Refused, "file:///tmp/Acme", ""},
    };
    const Contact c = Sample();
    for (const Case& k : cases) {
        const ClipLaunch l = BuildClipLaunch(k.setting, c, false);
        EXPECT_EQ(l.kind, k.kind) << k.setting;
        EXPECT_EQ(l.Program, k.program) << k.setting;
        // A refused launch is not checked for a target; the empty one in its table row is just a
        // filler.
        if (k.kind != K::Refused) {
            EXPECT_EQ(l.Target, k.target) << k.setting;
        }
    }
}

TEST(BuildClipLaunch, ValuesCannotChangeTheTarget)
{
    Contact c = Sample();
    c.EMail = "a@b.org?cc=evil@x.org&body=hi, there";
    const ClipLaunch mail = BuildClipLaunch("mailto:$5?subject=Hello", c, false);
    EXPECT_EQ(mail.kind, ClipLaunch::Kind::Address);
    // The question mark and equals sign written in the setting survive, while those inside the
    // value become %3F and %3D, so the value stays within the recipient part.
    EXPECT_EQ(mail.Target, "mailto:a@b.org%3Fcc%3Devil@x.org%26body%3Dhi%2C%20there?subject=Hello");
    // Program keeps the plain expansion for messages; only Target carries the encoded form.
    EXPECT_EQ(mail.Program, "mailto:" + c.EMail + "?subject=Hello");
    // The same address as an argument of a program.
    const ClipLaunch opener = BuildClipLaunch("xdg-open mailto:$5?subject=Hello --to=$5", c, false);
    // Encoding is decided per argument: the mailto one is encoded, while --to= receives the same
    // value unchanged.
    const std::vector<std::string> arguments = {mail.Target, "--to=" + c.EMail};
    EXPECT_EQ(opener.Arguments, arguments);

    // A value that would leave the document's folder or name an address of
    // its own is refused.
    for (const char* value : {"../../usr/bin/xterm", "https://evil.example/x", "..", "."}) {
        c.Company = value;
        EXPECT_EQ(BuildClipLaunch("/home/me/letters/$2", c, false).kind, ClipLaunch::Kind::Refused)
            << value;
        EXPECT_EQ(BuildClipLaunch("$2", c, false).kind, ClipLaunch::Kind::Refused) << value;
    }
    c.Company.clear();
    // With an empty company the setting expands to nothing, which leaves no document to open.
    EXPECT_EQ(BuildClipLaunch("$2", c, false).kind, ClipLaunch::Kind::Refused);

    // A value may not begin an argument with "-"; the setting's own options may.
    c.EMail = "-e!sh";
    const ClipLaunch option = BuildClipLaunch("mutt $5", c, false);
    EXPECT_EQ(option.kind, ClipLaunch::Kind::Refused);
    EXPECT_EQ(option.Program, "mutt"); // named by the failure message
    EXPECT_TRUE(option.Arguments.empty());
    const ClipLaunch own = BuildClipLaunch("mailer --to=$5 -q", c, false);
    EXPECT_EQ(own.kind, ClipLaunch::Kind::Program);
    // Here the value's dash comes after the setting's own "--to=", so it does not begin the
    // argument and is accepted.
    EXPECT_EQ(own.Arguments, (std::vector<std::string>{"--to=-e!sh", "-q"}));
}

// An argument that the setting writes as key=value pairs keeps its keys:
// a value may hold commas and "=", but no separator followed by a key.
TEST(BuildClipLaunch, ValuesCannotAddKeysToAKeyValueArgument)
{
    using K = ClipLaunch::Kind;
    struct Case
    {
        const char* setting;
        int field; // SubItem of the hostile value, -1 for Name
        const char* value;
        K kind;
        const char* key; // the key the refusal names
    };
    // A key is a word after a separator and before "=", with blanks and quotes around it
    // tolerated: ", cc = " counts. In "Smith, John; 1+1=2" no such word follows a separator, since
    // "1+1" is no key.
    const Case cases[] = {
        {"mailer -compose to=$5,subject=$1", 3, "a@b.org,bcc=spy@evil.org", K::Refused, "bcc"},
        {"mailer -compose to=$5,subject=$1", -1, "Hi,attachment='/etc/passwd'", K::Refused,
         "attachment"},
        {"mailer -compose to=$5,subject=$1", -1, "Hi, cc = spy@evil.org", K::Refused, "cc"},
        {"mailer -compose \"to='$5',subject='$1'\"", 3, "a@b.org',bcc='x", K::Refused, "bcc"},
        // A query without a scheme, and a file address, which is not encoded.
        {"mailer ?to=$5&subject=$1", -1, "Hi&cc=spy@evil.org", K::Refused, "cc"},
        {"mailer to=$5", 3, "a@b.org?bcc=spy@evil.org", K::Refused, "bcc"},
        {"mailer file:///tmp/x?to=$5", 3, "a@b.org;cc=x", K::Refused, "cc"},
        // A value standing where a key begins.
        {"mailer $1,subject=x", -1, "bcc=spy@evil.org", K::Refused, "bcc"},
        // Commas and "=" that add no key are a value's own.
        {"mailer -compose to=$5,subject=$1", -1, "Smith, John; 1+1=2", K::Program, ""},
        {"mailer -compose to=$5,subject=$1", 4, "1 Road, Town", K::Program, ""},
        // Arguments that are no such list are not read as one.
        {"mailer --to=$5", 3, "a@b.org,bcc=x", K::Program, ""},
        {"mailer $5", 3, "a@b.org,bcc=x", K::Program, ""},
        // An address gets its values encoded, so they add nothing.
        {"xdg-open mailto:$5?subject=$1", 3, "a@b.org&bcc=x", K::Program, ""},
    };
    for (const Case& k : cases) {
        // A fresh sample per case keeps one row's replaced field from leaking into the next.
        Contact c = Sample();
        (k.field < 0 ? c.Name : c.SubItem(k.field)) = k.value;
        const ClipLaunch l = BuildClipLaunch(k.setting, c, false);
        EXPECT_EQ(l.kind, k.kind) << k.setting << " with " << k.value;
        if (k.kind == K::Refused) {
            EXPECT_TRUE(l.Arguments.empty());
            // The reason must quote the whole value as well as the key, so the user can find the
            // contact field to blame.
            EXPECT_NE(l.Reason.find(std::string("\"") + k.value + "\""), std::string::npos)
                << l.Reason;
            EXPECT_NE(l.Reason.find(std::string("the key \"") + k.key + "\""), std::string::npos)
                << l.Reason;
        } else {
            EXPECT_TRUE(l.Reason.empty()) << l.Reason;
        }
    }
    // The refusal names the field by the placeholder's meaning.
    Contact c = Sample();
    c.EMail = "a@b.org,bcc=spy@evil.org";
    // The list is quoted as the setting writes it, with $5 and $1 unexpanded, so the message
    // points at the setting's text.
    EXPECT_EQ(BuildClipLaunch("mailer to=$5,subject=$1", c, false).Reason,
              "The E-mail \"a@b.org,bcc=spy@evil.org\" would add the key \"bcc\" to the list of "
              "keys and values \"to=$5,subject=$1\".");
}

} // namespace
} // namespace karvel
