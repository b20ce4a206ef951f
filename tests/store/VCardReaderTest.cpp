// The vCard reader: lines and their folding, quoted-printable and character
// sets, escapes, groups, parameters in all their forms, and what it skips.
#include "store/VCardReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace karvel;

namespace {

// The values of every property of that name, card by card.
std::vector<std::string> Values(const std::string& text, const std::string& name)
{
    std::vector<std::string> values;
    for (const VCard& card : ParseVCards(text))
        for (const VCardProperty& p : card.Properties)
            if (p.Name == name)
                values.push_back(p.Value);
    return values;
}

// END:VCARD follows the body directly, so the body has to end its last line itself, as in
// Card("NOTE:x\n", "\n").
std::string Card(const std::string& body, const char* eol = "\r\n")
{
    return std::string("BEGIN:VCARD") + eol + body + "END:VCARD" + eol;
}

} // namespace

// A line break followed by a blank is a fold: the break and that one blank vanish, so two blanks
// leave one, as in "one two". The case with NO and TE on two lines shows that joining comes before
// the line is split at its colon.
TEST(VCardReader, UnfoldsLinesEndedByCrLfOrLf)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::string note;
    } cases[] = {
        {"CR LF, then a space", Card("NOTE:one\r\n two\r\n"), "onetwo"},
        {"LF, then a tab", Card("NOTE:one\n\ttwo\n", "\n"), "onetwo"},
        {"only the first blank goes", Card("NOTE:one\r\n  two\r\n"), "one two"},
        {"several continuations", Card("NOTE:a\r\n b\r\n c\r\n d\r\n"), "abcd"},
        {"a lone CR ends a line too", "BEGIN:VCARD\rNOTE:a\r b\rEND:VCARD\r", "ab"},
        {"folded inside the name", Card("NO\r\n TE:x\r\n"), "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Values(c.text, "NOTE"), std::vector<std::string>{c.note}) << c.what;
}

TEST(VCardReader, FindsEveryCardInAnyLetterCaseAndIgnoresTheRest)
{
    // The FN before the first BEGIN and the one inside VCALENDAR must not appear. Values compares
    // names exactly, so finding fn:Two under FN shows that the reader hands out names in upper
    // case.
    const std::string text = "some preamble\r\nFN:not in a card\r\n"
                             "begin:vcard\r\nFN:One\r\nend:vcard\r\n"
                             "\r\n"
                             "Begin:VCard\r\nfn:Two\r\nEnd:VCard\r\n"
                             "BEGIN:VCALENDAR\r\nFN:Neither\r\nEND:VCALENDAR\r\n";
    EXPECT_EQ(Values(text, "FN"), (std::vector<std::string>{"One", "Two"}));
}

TEST(VCardReader, ACardCutOffIsStillRead)
{
    // The last card lacks its END, and its last line its line break.
    EXPECT_EQ(Values("BEGIN:VCARD\r\nFN:One\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Cut off", "FN"),
              (std::vector<std::string>{"One", "Cut off"}));
    // A card whose END is missing ends where the next one begins.
    EXPECT_EQ(ParseVCards("BEGIN:VCARD\r\nFN:A\r\nBEGIN:VCARD\r\nFN:B\r\nEND:VCARD\r\n").size(),
              2u);
}

// Quoted-printable gives bytes, and the charset then turns these into UTF-8: in Windows-1252,
// =80=93 gives the bytes 80 and 93 hex, the euro sign and a left double quote. After a soft break
// the next line's leading blank belongs to the text, unlike in a fold, hence "onetwo three".
TEST(VCardReader, ReadsQuotedPrintableWithSoftLineBreaksAndCharsets)
{
    // In 1=2 the = has no two hex digits after it and stays as it is. Without a charset, bytes
    // that are valid UTF-8 are taken as such, and others as Windows-1252.
    struct Case
    {
        const char* what;
        std::string line;
        std::string value; // UTF-8
    } cases[] = {
        {"UTF-8", "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9", "Caf\xC3\xA9"},
        {"soft line break", "NOTE;ENCODING=QUOTED-PRINTABLE:one=\r\ntwo=\r\n three",
         "onetwo three"},
        {"bare 2.1 word", "NOTE;QUOTED-PRINTABLE;CHARSET=UTF-8:=E2=82=AC=0D=0Ax",
         "\xE2\x82\xAC\r\nx"},
        {"ISO-8859-1", "NOTE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:=E9t=E9",
         "\xC3\xA9t\xC3\xA9"},
        {"Windows-1252", "NOTE;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:=80=93",
         "\xE2\x82\xAC\xE2\x80\x9C"},
        {"US-ASCII", "NOTE;CHARSET=US-ASCII:plain", "plain"},
        {"lower-case hex and a stray =", "NOTE;ENCODING=QUOTED-PRINTABLE:=c3=a9 1=2",
         "\xC3\xA9 1=2"},
        {"raw Latin-1 bytes", "NOTE;CHARSET=ISO-8859-1:\xE9", "\xC3\xA9"},
        {"a charset ICU knows", "NOTE;CHARSET=ISO-8859-2;ENCODING=QUOTED-PRINTABLE:=B3=F3",
         "\xC5\x82\xC3\xB3"},
        {"no charset, not UTF-8: Windows-1252", "NOTE:\x80\xE9", "\xE2\x82\xAC\xC3\xA9"},
        {"no charset, UTF-8", "NOTE:\xC3\xA9", "\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Values(Card(c.line + "\r\n"), "NOTE"), std::vector<std::string>{c.value})
            << c.what;
}

// Value keeps its backslashes because unescaping first would make the comma of Doe\, Jr look like
// a separator. VCardComponents and VCardListValues therefore split and unescape together.
TEST(VCardReader, KeepsEscapesForTheMappingWhichSplitsAndUnescapes)
{
    const auto cards = ParseVCards(Card("N:Doe\\, Jr;Ann,Mary;;;\r\nNOTE:a\\nb\\Nc \\\\ \\, \\;\r\n"
                                        "CATEGORIES:A\\,B,C\r\nFN:C:\\temp\r\n"));
    ASSERT_EQ(cards.size(), 1u);
    const VCardProperty* n = cards[0].First("N");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Value, "Doe\\, Jr;Ann,Mary;;;");
    // Four semicolons make five components, and an empty one is a list with one empty string, not
    // an empty list. With true, an unescaped comma splits a component further, so Ann,Mary gives
    // two values.
    EXPECT_EQ(
        VCardComponents(n->Value, true),
        (std::vector<std::vector<std::string>>{{"Doe, Jr"}, {"Ann", "Mary"}, {""}, {""}, {""}}));
    // With false the comma is plain text, and the semicolon alone splits.
    EXPECT_EQ(VCardComponents("a,b;c", false),
              (std::vector<std::vector<std::string>>{{"a,b"}, {"c"}}));
    EXPECT_EQ(UnescapeVCardText(cards[0].First("NOTE")->Value), "a\nb\nc \\ , ;");
    EXPECT_EQ(VCardListValues(cards[0].First("CATEGORIES")->Value),
              (std::vector<std::string>{"A,B", "C"}));
    // A backslash before any other character stays.
    EXPECT_EQ(UnescapeVCardText(cards[0].First("FN")->Value), "C:\\temp");
    EXPECT_EQ(UnescapeVCardText("end\\"), "end\\");
}

// The same type may come in a TYPE list, in repeated TYPE parameters, in a quoted list or as a
// bare word, and in either letter case.
TEST(VCardReader, ReadsGroupsAndEveryFormOfTypeAndPreference)
{
    struct Case
    {
        const char* line;
        bool fax;
        // A pref type or a bare PREF counts as 1, PREF=2 gives 2, and a value that is no number,
        // such as x, leaves the property at NotPreferred.
        int preference;
    } cases[] = {
        {"TEL;TYPE=work,fax:1", true, VCardProperty::NotPreferred},
        {"TEL;TYPE=work;TYPE=FAX:1", true, VCardProperty::NotPreferred},
        {"TEL;TYPE=\"work,fax\":1", true, VCardProperty::NotPreferred},
        {"TEL;WORK;FAX:1", true, VCardProperty::NotPreferred},
        {"TEL;type=VOICE;type=pref:1", false, 1},
        {"TEL;PREF;WORK:1", false, 1},
        {"TEL;PREF=1:1", false, 1},
        {"TEL;PREF=2;TYPE=fax:1", true, 2},
        {"item1.TEL;TYPE=pref,FAX:1", true, 1},
        {"TEL;PREF=x:1", false, VCardProperty::NotPreferred},
    };
    for (const Case& c : cases) {
        const auto cards = ParseVCards(Card(std::string(c.line) + "\r\n"));
        ASSERT_EQ(cards.size(), 1u) << c.line;
        ASSERT_EQ(cards[0].Properties.size(), 1u) << c.line;
        const VCardProperty& tel = cards[0].Properties[0];
        EXPECT_EQ(tel.Name, "TEL") << c.line;
        EXPECT_EQ(tel.Value, "1") << c.line;
        EXPECT_EQ(tel.HasType("FAX"), c.fax) << c.line;
        EXPECT_EQ(tel.Preference(), c.preference) << c.line;
    }
    // The group is split from the name at the dot and keeps its own spelling, while tel becomes
    // TEL.
    const auto grouped = ParseVCards(Card("item1.tel:5\r\nitem1.X-ABLabel:Boat\r\n"));
    ASSERT_EQ(grouped[0].Properties.size(), 2u);
    EXPECT_EQ(grouped[0].Properties[0].Group, "item1");
    EXPECT_EQ(grouped[0].Properties[0].Name, "TEL");
    // A quoted parameter value may hold colons and semicolons.
    const auto quoted = ParseVCards(Card("ADR;LABEL=\"1 Road; Town: North\":;;1 Road;;;;\r\n"));
    ASSERT_EQ(quoted[0].Properties.size(), 1u);
    EXPECT_EQ(quoted[0].Properties[0].Value, ";;1 Road;;;;");
    // Ending the parameters at the first colon would cut LABEL off after Town and move the rest
    // into the value.
    EXPECT_EQ(quoted[0].Properties[0].Parameter("LABEL")->Values,
              std::vector<std::string>{"1 Road; Town: North"});
}

TEST(VCardReader, SkipsPicturesNestedAgentCardsAndUnwantedProperties)
{
    // Several skipped parts hold a line that would pass for a property if the skipping ended too
    // soon. The indented FN continues the picture, the agent's END must not close the outer card,
    // as TEL:1 comes after it, and the FN after a= belongs to X-CUSTOM through the soft break,
    // although that property is unwanted.
    const std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                             "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
                             "    /9j/4AAQSkZJRgABAQ==\r\n"
                             "    FN:not a property\r\n"
                             "\r\n"
                             "FN:Outer\r\n"
                             "AGENT:\r\n"
                             "BEGIN:VCARD\r\nFN:Agent\r\nTEL:9\r\nEND:VCARD\r\n"
                             "TEL:1\r\n"
                             "X-CUSTOM;ENCODING=QUOTED-PRINTABLE:a=\r\n"
                             "FN:still the custom value\r\n"
                             "SOUND;ENCODING=b:AAAA\r\n"
                             "END:VCARD\r\n";
    std::vector<VCard> cards;
    // The second function picks the properties to keep by name. It does not accept VERSION, yet
    // Version is filled below, so the version does not depend on it.
    VCardReader reader([&](VCard& card) { cards.push_back(card); },
                       [](std::string_view name) { return name == "FN" || name == "TEL"; });
    reader.Feed(text.data(), text.size());
    reader.Finish();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].Version, "2.1");
    ASSERT_EQ(cards[0].Properties.size(), 2u);
    EXPECT_EQ(cards[0].Properties[0].Value, "Outer");
    EXPECT_EQ(cards[0].Properties[1].Value, "1");
    EXPECT_EQ(reader.Cards(), 1);
}

// The reader has to carry its state from one Feed to the next: half a CR LF, half an =C3, or a
// line whose continuation is not known yet.
TEST(VCardReader, PiecesOfAnySizeReadLikeTheWhole)
{
    // Line breaks, folds and soft breaks falling on every boundary.
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:D=C3=B6e=\r\n;"
        "Ann\r\n"
        "NOTE:first\r\n second\r\nEND:VCARD\r\nBEGIN:VCARD\nFN:Two\n\tparts\nEND:VCARD\r"
        "BEGIN:VCARD\r\nFN:Three";
    const std::vector<VCard> whole = ParseVCards(text);
    ASSERT_EQ(whole.size(), 3u);
    // The literal is in two pieces because a hex escape takes all the hex digits that follow:
    // written together, the e would become part of \xB6.
    EXPECT_EQ(whole[0].First("N")->Value, "D\xC3\xB6"
                                          "e;Ann");
    EXPECT_EQ(whole[1].First("FN")->Value, "Twoparts");
    // Pieces of one byte part every CR from its LF; the larger steps put the cuts in other places.
    for (std::size_t step : {1u, 2u, 3u, 7u}) {
        std::vector<std::string> values;
        VCardReader reader([&](VCard& card) {
            for (const VCardProperty& p : card.Properties)
                values.push_back(p.Name + "=" + p.Value);
        });
        for (std::size_t at = 0; at < text.size(); at += step)
            reader.Feed(text.data() + at, std::min(step, text.size() - at));
        // The third card has no END and no final line break, so Finish is what hands it over.
        reader.Finish();
        std::vector<std::string> expected;
        for (const VCard& card : whole)
            for (const VCardProperty& p : card.Properties)
                expected.push_back(p.Name + "=" + p.Value);
        EXPECT_EQ(values, expected) << "pieces of " << step;
    }
}
