// The Print command, printed to a PDF file and read back as text.
#include "ToolsFixture.h"

#include <QFile>
#include <QToolButton>

#include <algorithm>

namespace karvel::test {
namespace {

// The lines of each page, without the indentation of the page margin and
// without trailing blanks (a PDF shows none).
std::vector<QStringList> Pages(const QString& text)
{
    // A form feed ends each page, so splitting leaves an empty piece after the last one, removed
    // below.
    QStringList sheets = text.split(QLatin1Char('\f'));
    if (!sheets.isEmpty() && sheets.last().trimmed().isEmpty())
        sheets.removeLast();
    std::vector<QStringList> pages;
    // The smallest indentation over all pages, with -1 until a line with text is found. Taking the
    // minimum keeps blanks that belong to a printed line, such as one that begins with a space
    // after a break.
    qsizetype margin = -1;
    for (const QString& sheet : sheets) {
        QStringList lines;
        for (QString line : sheet.split(QLatin1Char('\n'))) {
            // Has to come before the indentation is counted: a line still not empty then ends in
            // another character, which stops the count below before the end of the string.
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            if (!line.isEmpty()) {
                qsizetype indent = 0;
                while (line[indent] == QLatin1Char(' '))
                    ++indent;
                margin = margin < 0 ? indent : std::min(margin, indent);
            }
            lines << line;
        }
        // Blank lines at the top and bottom of a sheet come from the page layout and are dropped;
        // those between printed lines stay.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        while (!lines.isEmpty() && lines.first().isEmpty())
            lines.removeFirst();
        pages.push_back(lines);
    }
    for (QStringList& page : pages)
        for (QString& line : page)
            line.remove(0, std::max<qsizetype>(margin, 0));
    return pages;
}

// Fixes the print font in the settings so that the expected columns and line lengths hold. Tests
// add contacts, run the command, and compare the text read back from the PDF.
class PrintCommandTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        settings.PrintFontName = "Courier New";
        settings.PrintFontSize = 10;
    }
    void AddSample()
    {
        AddContacts({MakeContact("Al", "Acme Corp", "12", "", "al@a.org", "1 Road"),
                     MakeContact("Barbara", "B", "", "", "b@b.org", ""),
                     MakeContact("Cy", "", "1234567", "", "", "3 Long Street")});
    }
    // Reads the file anew on each call, so it returns the latest listing.
    std::vector<QStringList> Printed() const { return Pages(PdfText(print.pdfPath)); }
};

TEST_F(PrintCommandTest, AnEmptyPhonebookShowsNoDialog)
{
    Run([&] { form->Print1Click(); });
    // One entry is recorded for each dialog shown, so an empty list means that none was.
    EXPECT_TRUE(print.offeredSelection.empty());
    EXPECT_FALSE(QFile::exists(print.pdfPath));
}

TEST_F(PrintCommandTest, SelectionIsOfferedOnlyWhenSomethingIsSelected)
{
    AddSample();
    // Stays set for both runs, so neither of them prints.
    print.cancel = true;
    Run([&] { form->Print1Click(); });
    form->Contacts.SetSelected(2, true);
    Run([&] { form->Print1Click(); });
    EXPECT_EQ(print.offeredSelection, (std::vector<bool>{false, true}));
    EXPECT_FALSE(QFile::exists(print.pdfPath)); // cancelled: nothing printed
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PrintCommandTest, TheListingIsAlignedByTheWidthsOfAllContacts)
{
    AddSample();
    // The switches stand for Phone, Fax, EMail and Address. A column is padded to its longest
    // entry plus one space: "Al" fills 7 + 1 places, and after "12" come the rest of its 7 places,
    // one space, and one more for the empty Fax.
    form->PrintColumns = {true, true, true, true};
    Run([&] { form->Print1Click(); });
    // The empty Fax column prints as one space; the Address ends each line.
    const std::vector<QStringList> all = {{"Al      Acme Corp 12       al@a.org 1 Road",
                                           "Barbara B                  b@b.org",
                                           "Cy                1234567           3 Long Street"}};
    EXPECT_EQ(Printed(), all);
    EXPECT_EQ(Panel(1), (std::vector<std::string>{"Printing Phonebook...", ""}));
    EXPECT_TRUE(trace.front().busyCursor);

    // Only the selection, still as wide as the full listing.
    form->Contacts.SetSelected(2, true);
    print.chooseSelection = true;
    form->SpeedButton4->click(); // the tool button runs the same command
    const std::vector<QStringList> selected = {
        {"Cy                1234567           3 Long Street"}};
    // The padding after "Cy" still follows "Barbara", which is not printed here.
    EXPECT_EQ(Printed(), selected);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PrintCommandTest, TheColumnSwitchesChooseThePrintedColumns)
{
    AddContacts({MakeContact("Al", "Acme", "1", "2", "a@b", "Road")});
    struct Case
    {
        PrintColumns columns;
        const char* line;
    };
    // Name and company print whatever the switches say. The first case leaves the switches at
    // their defaults, which turn on the phone alone.
    const Case cases[] = {{{}, "Al Acme 1"},
                          {{false, false, false, false}, "Al Acme"},
                          {{false, true, false, true}, "Al Acme 2 Road"},
                          {{true, true, true, true}, "Al Acme 1 2 a@b Road"}};
    for (const Case& k : cases) {
        form->PrintColumns = k.columns;
        Run([&] { form->Print1Click(); });
        EXPECT_EQ(Printed(), (std::vector<QStringList>{{k.line}}));
    }
}

TEST_F(PrintCommandTest, ALineWiderThanThePageGoesOnAtTheLeftEdge)
{
    // Words of five letters and a space, so that a break between words
    // would show.
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += std::string(5, static_cast<char>('a' + i % 26)) + " ";
    // Drops the blank after the last word, so that one space separates the name from "Co": 239
    // characters, and 242 for the whole line.
    name.pop_back();
    AddContacts({MakeContact(name, "Co")});
    form->PrintColumns = {false, false, false, false};
    Run([&] { form->Print1Click(); });
    // A4 less 10 mm on each side, in characters of 10 point Liberation Mono.
    const int perLine = static_cast<int>((190 / 25.4 * 72) / (10 * 0.6000977));
    const QString line = QString::fromStdString(name) + " Co";
    QStringList expected;
    for (qsizetype at = 0; at < line.size(); at += perLine)
        expected << line.mid(at, perLine);
    // Pages() strips trailing blanks, so the expected text must not end in any.
    while (expected.last().endsWith(' '))
        expected.last().chop(1);
    EXPECT_EQ(Printed(), (std::vector<QStringList>{expected}));
}

TEST_F(PrintCommandTest, ManyContactsFlowOverSeveralPages)
{
    std::vector<Contact> many;
    // Counting from 1000 gives names of equal length, so no padding varies between the lines.
    for (int i = 0; i < 150; ++i)
        many.push_back(MakeContact("Contact " + std::to_string(1000 + i), "Co"));
    AddContacts(many);
    Run([&] { form->Print1Click(); });
    const std::vector<QStringList> pages = Printed();
    ASSERT_GE(pages.size(), 2u);
    QStringList all;
    for (const QStringList& page : pages)
        all << page;
    // No contact is lost or printed twice where one page ends and the next begins.
    ASSERT_EQ(all.size(), 150);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(all[i], QStringLiteral("Contact %1 Co").arg(1000 + i));
    // Every page but the last is filled alike.
    for (std::size_t p = 1; p + 1 < pages.size(); ++p)
        EXPECT_EQ(pages[p].size(), pages[0].size());
    EXPECT_LE(pages.back().size(), pages[0].size());
}

TEST_F(PrintCommandTest, ThePrintFontComesFromTheSettings)
{
    AddContacts({MakeContact("Al", "Acme")});
    struct Case
    {
        PrintFontStyle style;
        const char* font;
    };
    // The switches are bold, then italic. The blank at the end of the last two names keeps a
    // longer name from matching: "LiberationMono-Bold " is not found in
    // "LiberationMono-BoldItalic".
    const Case cases[] = {{{true, true}, "LiberationMono-BoldItalic"},
                          {{false, false}, "LiberationMono "},
                          {{true, false}, "LiberationMono-Bold "}};
    for (const Case& k : cases) {
        settings.PrintFontStyle = k.style;
        Run([&] { form->Print1Click(); });
        const QString fonts = PdfFonts(print.pdfPath);
        EXPECT_TRUE(fonts.contains(k.font)) << fonts.toStdString();
    }
}

TEST_F(PrintCommandTest, APrinterThatRefusesTheJobIsReported)
{
    AddSample();
    // The parent folder does not exist, so the job fails when it is started, after the dialog was
    // accepted.
    print.pdfPath = Path("no such folder/listing.pdf");
    Run([&] { form->Print1Click(); });
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Karvel: The printer cannot start the print job.");
    // After a failure the text stays in the panel, while a completed listing ends by clearing it.
    EXPECT_EQ(form->StatusText(1), "Printing Phonebook...");
}

} // namespace
} // namespace karvel::test
