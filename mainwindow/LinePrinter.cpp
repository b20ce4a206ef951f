/*
 * Prints running text onto a paged device, wrapping at the right edge and moving to a new page
 * near the bottom. Write cuts the text into pieces that fit, Draw puts each at the current
 * position, and NewLine moves down by the tallest piece of the line. A full page only marks the
 * next one as pending; it is opened when something has to go on it, so a job that ends at the foot
 * of a page gets no blank sheet. BeginDoc comes first and EndDoc last.
 */
#include "mainwindow/LinePrinter.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>

#include <algorithm>

namespace karvel {

LinePrinter::LinePrinter(QPagedPaintDevice& device) : device_(device) {}

LinePrinter::~LinePrinter()
{
    if (painter_.isActive())
        painter_.end();
}

void LinePrinter::BeginDoc()
{
    if (!painter_.begin(&device_))
        throw PrintError("The printer cannot start the print job");
    x_ = y_ = tallest_ = 0;
    pagePending_ = false;
    pages_ = 1;
}

// Call it after BeginDoc, since starting a painter resets its font.
void LinePrinter::SetFont(const QFont& font)
{
    painter_.setFont(font);
}

void LinePrinter::StartPendingPage()
{
    if (!pagePending_)
        return;
    pagePending_ = false;
    if (!device_.newPage())
        throw PrintError("The printer cannot start a new page");
    ++pages_;
}

void LinePrinter::Draw(const QString& text, qreal width)
{
    const QFontMetricsF metrics(painter_.font(), &device_);
    // y_ is the top of the line while drawText wants the baseline, so the ascent is added.
    painter_.drawText(QPointF(x_, y_ + metrics.ascent()), text);
    x_ += width;
    tallest_ = std::max(tallest_, metrics.height());
}

qsizetype LinePrinter::FitCount(const QString& text, qreal room) const
{
    const QFontMetricsF metrics(painter_.font(), &device_);
    // The width of a prefix grows with its length: search for the longest
    // prefix that fits.
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        // Rounds up so that the search always advances: with lo 3 and hi 4 it tries 4, where
        // rounding down would try 3 for ever.
        const qsizetype mid = lo + (hi - lo + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

void LinePrinter::Write(const QString& text)
{
    if (!painter_.isActive())
        throw PrintError("The printer is not printing");
    const QFontMetricsF metrics(painter_.font(), &device_);
    const qreal pageWidth = device_.width();
    QString rest = text;
    while (!rest.isEmpty()) {
        // Checked for every piece, because the NewLine below may have just filled the page.
        StartPendingPage();
        const qreal width = metrics.horizontalAdvance(rest);
        if (x_ + width <= pageWidth) {
            Draw(rest, width);
            return;
        }
        qsizetype fit = FitCount(rest, pageWidth - x_);
        // A page narrower than one character still takes one per line.
        if (fit == 0 && x_ == 0)
            fit = 1;
        if (fit > 0) {
            const QString part = rest.left(fit);
            Draw(part, metrics.horizontalAdvance(part));
            rest.remove(0, fit);
        }
        NewLine();
    }
}

void LinePrinter::NewLine()
{
    if (!painter_.isActive())
        throw PrintError("The printer is not printing");
    // A line without text has no tallest piece and takes the current font's height.
    const qreal height =
        tallest_ > 0 ? tallest_ + 2 : QFontMetricsF(painter_.font(), &device_).height();
    y_ += height;
    x_ = 0;
    tallest_ = 0;
    // Keeps room at the foot: on a page 100 high with lines of 12, the page is full once y_ passes
    // 76.
    if (y_ > device_.height() - 2 * height) {
        // Lines without text filled the page still waiting for its first
        // text: it goes out empty.
        StartPendingPage();
        pagePending_ = true;
        y_ = 0;
    }
}

void LinePrinter::EndDoc()
{
    if (painter_.isActive() && !painter_.end())
        throw PrintError("The printer cannot finish the print job");
    pagePending_ = false;
}

} // namespace karvel
