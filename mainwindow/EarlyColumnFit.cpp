/*
 * Gathers the widest column texts from batches that may come on any thread while another makes the
 * character advances. A batch is measured outside the lock, or merely noted as a range when the
 * advances are not ready. Finish measures those ranges from the list, so it must follow the last
 * Decoded.
 */
#include "mainwindow/EarlyColumnFit.h"

#include "mainwindow/FontAdvances.h"

#include <algorithm>

namespace karvel {

EarlyColumnFit::EarlyColumnFit(const QFont& font)
    : EarlyColumnFit([font] { return FontAdvances(font); })
{
}

EarlyColumnFit::EarlyColumnFit(std::function<CharacterAdvances()> makeAdvances)
{
    making_ = std::async(std::launch::async, [this, make = std::move(makeAdvances)] {
        measure_ = std::make_unique<const TextMeasure>(make());
        ready_.store(measure_.get(), std::memory_order_release);
    });
}

void EarlyColumnFit::Decoded(int first, const Contact* contacts, int count)
{
    // Loaded once, so that a batch is wholly measured or wholly noted even if the advances become
    // ready halfway.
    const TextMeasure* measure = ready_.load(std::memory_order_acquire);
    ColumnWidest batch;
    if (measure)
        for (int i = 0; i < count; ++i)
            measure->Widen(contacts[i], batch);
    const std::lock_guard<std::mutex> lock(mutex_);
    told_ += count;
    if (measure)
        widest_.Merge(batch);
    else
        unmeasured_.emplace_back(first, count);
}

void EarlyColumnFit::Finish(const ContactList& contacts)
{
    // This only waits: an exception from the making stays in the future, and measure_ is then
    // null.
    WaitForAdvances();
    const std::lock_guard<std::mutex> lock(mutex_);
    // Without advances (the font could not be had) the window measures.
    whole_ = measure_ && told_ == contacts.Count();
    if (!whole_)
        return;
    // Mostly the first batches of the read: joined into runs of neighbours,
    // each measured on the workers.
    std::sort(unmeasured_.begin(), unmeasured_.end());
    // The pairs (0, 100), (100, 50) and (300, 20) become the runs 0 to 150 and 300 to 320, ends
    // excluded.
    for (std::size_t r = 0; r < unmeasured_.size();) {
        const int first = unmeasured_[r].first;
        int end = first;
        for (; r < unmeasured_.size() && unmeasured_[r].first == end; ++r)
            end += unmeasured_[r].second;
        widest_.Merge(MeasureWidest(*measure_, contacts, first, end));
    }
    unmeasured_.clear();
}

} // namespace karvel
