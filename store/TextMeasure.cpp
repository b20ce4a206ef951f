/*
 * Measures contact texts by adding up character advances and keeps, for each column, the greatest
 * width and the number of contacts that reach it. MeasureWidest gives each worker a slice and a
 * ColumnWidest of its own, then merges them after all have finished. Widen and Merge treat ties
 * alike, so the result does not depend on how the contacts were sliced.
 */
#include "store/TextMeasure.h"

#include "store/ParallelRun.h"
#include "store/ShownValue.h"

#include <algorithm>
#include <vector>

namespace karvel {
namespace {

// Ranges of this many contacts and more are measured on several threads.
constexpr int ParallelThreshold = 32768;

} // namespace

void ColumnWidest::Merge(const ColumnWidest& other)
{
    for (std::size_t k = 0; k < width.size(); ++k) {
        // A wider text drops the old holders, and the test below then adds the new ones. Width 120
        // with 2 holders merged with 120 and 1 gives 3; merged with 130 and 1 it gives 130 and 1.
        if (other.width[k] > width[k]) {
            width[k] = other.width[k];
            holders[k] = 0;
        }
        if (other.width[k] == width[k])
            holders[k] += other.holders[k];
    }
}

TextMeasure::TextMeasure(const CharacterAdvances& advances)
    : advances_(advances), widestAdvance_(*std::max_element(advances.begin(), advances.end()))
{
}

int TextMeasure::Width(std::string_view ansi) const
{
    int w = 0;
    // The cast matters where char is signed: byte 0xE9 would otherwise be a negative index.
    for (const char b : ansi.substr(0, ShownValueLimit))
        w += advances_[static_cast<unsigned char>(b)];
    return w;
}

std::array<int, ColumnCount> TextMeasure::Widths(const Contact& c) const
{
    std::array<int, ColumnCount> w{};
    w[0] = Width(c.Name);
    for (int k = 0; k < SubItemCount; ++k)
        w[static_cast<std::size_t>(k + 1)] = Width(c.SubItem(k));
    return w;
}

void TextMeasure::Widen(std::size_t column, const std::string& text, ColumnWidest& widest) const
{
    // An upper bound that needs no look at the characters. With a widest advance of 12 and a
    // column at 300, 24 characters reach at most 288 and are skipped; 25 could tie at 300 and must
    // be measured, or the holder count would be short.
    const long long shown = static_cast<long long>(std::min(text.size(), ShownValueLimit));
    if (shown * widestAdvance_ < widest.width[column])
        return;
    const int width = Width(text);
    if (width > widest.width[column]) {
        widest.width[column] = width;
        widest.holders[column] = 1;
    } else if (width == widest.width[column]) {
        // While the widest is still 0, empty texts count as holders too.
        ++widest.holders[column];
    }
}

void TextMeasure::Widen(const Contact& c, ColumnWidest& widest) const
{
    Widen(0, c.Name, widest);
    Widen(1, c.Company, widest);
    Widen(2, c.Phone, widest);
    Widen(3, c.Fax, widest);
    Widen(4, c.EMail, widest);
    Widen(5, c.Address, widest);
    Widen(6, c.Notes, widest);
}

ColumnWidest MeasureWidest(const TextMeasure& measure, const ContactList& contacts, int first,
                           int last)
{
    // A reversed range counts as empty.
    const int n = std::max(0, last - first);
    const int workers = WorkerCount(n, ParallelThreshold);
    std::vector<ColumnWidest> slices(static_cast<std::size_t>(workers));
    RunAll(contacts.Workers(), workers, [&](int w) {
        // Kept on the thread's own stack until the end: neighbouring slots
        // of `slices` share a cache line.
        ColumnWidest wide;
        const int end = first + SliceStart(n, w + 1, workers);
        for (int i = first + SliceStart(n, w, workers); i < end; ++i)
            measure.Widen(contacts.At(i), wide);
        slices[static_cast<std::size_t>(w)] = wide;
    });
    ColumnWidest widest;
    for (const ColumnWidest& wide : slices)
        widest.Merge(wide);
    return widest;
}

} // namespace karvel
