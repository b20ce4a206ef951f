#pragma once
// Prints text line by line down the pages of a printer, the way a text
// device does: each line starts at the left edge of the printable area, text
// that does not fit on what is left of a line goes on at the start of the
// next one (broken between characters), and a new page begins when less
// than two lines' room is left. No header, footer or page number.
#include <QFont>
#include <QPainter>
#include <stdexcept>

class QPagedPaintDevice;

namespace karvel {

// The printer could not start or take the job.
class PrintError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class LinePrinter
{
public:
    // All measures are the device's own units; its paint area is the
    // printable area of the page.
    explicit LinePrinter(QPagedPaintDevice& device);
    ~LinePrinter(); // ends a job still running
    LinePrinter(const LinePrinter&) = delete;
    LinePrinter& operator=(const LinePrinter&) = delete;

    // Starts the job; throws PrintError when the device refuses it.
    void BeginDoc();
    void SetFont(const QFont& font);
    // Draws text at the current position and moves right by its width.
    void Write(const QString& text);
    // Moves down by the tallest text of the line plus 2 (the font's height
    // for a line with no text) and back to the left edge.
    void NewLine();
    // Finishes the last page.
    void EndDoc();

    int PageCount() const { return pages_; }
    QPointF Position() const { return {x_, y_}; }

private:
    void StartPendingPage();
    void Draw(const QString& text, qreal width);
    // How many leading characters of text fit into `room`.
    qsizetype FitCount(const QString& text, qreal room) const;

    QPagedPaintDevice& device_;
    QPainter painter_;
    qreal x_ = 0;
    qreal y_ = 0;
    qreal tallest_ = 0; // of the text drawn on the current line
    // A page break is made only when something is drawn on the new page, so
    // a listing that fills its last page exactly ends without a blank sheet.
    bool pagePending_ = false;
    int pages_ = 0;
};

} // namespace karvel
