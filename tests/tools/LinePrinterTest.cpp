// The page flow of the line printer, on a PDF printer.
#include "ToolsFixture.h"

#include "mainwindow/LinePrinter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <cmath>

namespace karvel::test {
namespace {

// Prints to a PDF in a temporary folder, on small A6 paper so that few lines fill a page. The
// expected positions are worked out from font metrics taken on the same printer, and the finished
// file is read back as text to check lines and pages.
class LinePrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath("out.pdf"));
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A6), QPageLayout::Portrait,
                                          QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        // The tests count characters per line by the width of "x", which only works with a fixed
        // pitch font; the hint asks for one if the named font is not installed.
        font = QFont("Courier New", 10);
        font.setStyleHint(QFont::TypeWriter);
    }
    // The metrics are taken for the printer, since its resolution differs from the screen's and
    // the positions are in its units.
    qreal Height(const QFont& f) { return QFontMetricsF(f, &printer).height(); }
    qreal Advance(const QString& text)
    {
        return QFontMetricsF(font, &printer).horizontalAdvance(text);
    }
    // Counts the form feeds in the extracted text, one for each page.
    int PdfPages() { return static_cast<int>(PdfText(folder.filePath("out.pdf")).count('\f')); }

    // Declared before the printer so that it is destroyed after it, and the folder outlives the
    // output file.
    QTemporaryDir folder;
    QPrinter printer{QPrinter::HighResolution};
    QFont font;
};

TEST_F(LinePrinterTest, LineHeightIsTheTallestTextPlusTwo)
{
    LinePrinter out(printer);
    out.BeginDoc();
    out.SetFont(font);
    out.NewLine(); // no text: the font's height
    EXPECT_DOUBLE_EQ(out.Position().y(), Height(font));
    QFont big = font;
    big.setPointSize(20);
    out.Write("small ");
    out.SetFont(big);
    out.Write("big");
    out.SetFont(font);
    out.Write("small");
    // Each piece advances the position by its width in the font that was set when it was written.
    EXPECT_DOUBLE_EQ(out.Position().x(), Advance("small ") +
                                             QFontMetricsF(big, &printer).horizontalAdvance("big") +
                                             Advance("small"));
    out.NewLine();
    // The empty first line added the plain font height, without the 2. The second line adds the
    // height of its largest font plus 2, although the small font was set again before it ended.
    EXPECT_DOUBLE_EQ(out.Position().y(), Height(font) + Height(big) + 2);
    EXPECT_DOUBLE_EQ(out.Position().x(), 0);
    out.EndDoc();
}

TEST_F(LinePrinterTest, TextThatDoesNotFitBreaksBetweenCharacters)
{
    const qreal width = printer.width();
    // Whole characters only: a remainder narrower than one "x" stays blank at the right edge.
    const int perLine = static_cast<int>(std::floor(width / Advance("x")));
    LinePrinter out(printer);
    out.BeginDoc();
    out.SetFont(font);
    out.Write("abc");
    // perLine - 3 characters still fit after "abc"; the rest goes on at the
    // left edge of the next line.
    out.Write(QString(perLine - 3 + 5, QLatin1Char('x')));
    // "abc" takes three places and perLine - 3 more fill the line, so five are left over for the
    // next.
    EXPECT_NEAR(out.Position().x(), Advance("xxxxx"), 1e-6);
    EXPECT_DOUBLE_EQ(out.Position().y(), Height(font) + 2);
    out.EndDoc();
    const QStringList lines = PdfText(folder.filePath("out.pdf")).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), "abc" + QString(perLine - 3, 'x'));
    EXPECT_EQ(lines[1].trimmed(), "xxxxx");
}

TEST_F(LinePrinterTest, ANewPageBeginsWhenLessThanTwoLinesAreLeft)
{
    const qreal h = Height(font) + 2;
    // The first line after which the position passes the page height less
    // two lines ends the page.
    int perPage = 1;
    // Finds the smallest count whose height exceeds the page less two lines. On a page exactly 10
    // lines high the limit is 8: eight lines do not exceed it, nine do, so perPage is 9.
    while (perPage * h <= printer.height() - 2 * h)
        ++perPage;

    LinePrinter out(printer);
    out.BeginDoc();
    out.SetFont(font);
    for (int i = 0; i < perPage; ++i) {
        EXPECT_EQ(out.PageCount(), 1) << i;
        out.Write(QStringLiteral("line %1").arg(i));
        out.NewLine();
    }
    EXPECT_DOUBLE_EQ(out.Position().y(), 0);
    // The next page starts with the next text, at the top-left corner.
    EXPECT_EQ(out.PageCount(), 1);
    out.Write("next");
    EXPECT_EQ(out.PageCount(), 2);
    out.NewLine();
    out.EndDoc();
    EXPECT_EQ(PdfPages(), 2);
    const QStringList pages = PdfText(folder.filePath("out.pdf")).split('\f');
    EXPECT_TRUE(pages[0].trimmed().endsWith(QStringLiteral("line %1").arg(perPage - 1)));
    EXPECT_EQ(pages[1].trimmed(), "next");
}

// The page is filled to the point where a new one is due, but no text follows. Since a page is
// started only by the next text, EndDoc must finish with one sheet.
TEST_F(LinePrinterTest, AFullLastPageAddsNoBlankSheet)
{
    const qreal h = Height(font) + 2;
    int perPage = 1;
    while (perPage * h <= printer.height() - 2 * h)
        ++perPage;
    LinePrinter out(printer);
    out.BeginDoc();
    out.SetFont(font);
    for (int i = 0; i < perPage; ++i) {
        out.Write("x");
        out.NewLine();
    }
    out.EndDoc();
    EXPECT_EQ(PdfPages(), 1);
}

TEST_F(LinePrinterTest, ADeviceThatRefusesTheJobThrows)
{
    // The folder "missing" does not exist, so the printer cannot open its output. Writing after
    // the failed start must throw as well, not be dropped silently.
    printer.setOutputFileName(folder.filePath("missing/out.pdf"));
    LinePrinter out(printer);
    EXPECT_THROW(out.BeginDoc(), PrintError);
    EXPECT_THROW(out.Write("x"), PrintError);
}

} // namespace
} // namespace karvel::test
