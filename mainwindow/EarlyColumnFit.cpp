#include "mainwindow/EarlyColumnFit.h"

#include "mainwindow/FontAdvances.h"
#include "store/ParallelRun.h"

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
    const TextMeasure* measure = ready_.load(std::memory_order_acquire);
    ColumnWidest batch;
    if (measure)
        for (int i = 0; i < count; ++i)
            measure->Widen(contacts[i], batch);
    const std::lock_guard<std::mutex> lock(mutex_);
    told_ += count;
    end_ = std::max(end_, static_cast<long long>(first) + count);
    if (measure)
        widest_.Merge(batch);
    else
        unmeasured_.emplace_back(first, count);
}

void EarlyColumnFit::Finish(const ContactList& contacts)
{
    WaitForAdvances();
    const std::lock_guard<std::mutex> lock(mutex_);
    // Without advances (the font could not be had) the window measures.
    whole_ = measure_ && told_ == contacts.Count() && end_ == contacts.Count();
    if (!whole_ || unmeasured_.empty())
        return;
    const int ranges = static_cast<int>(unmeasured_.size());
    const int workers = std::min(ranges, WorkerCount(contacts.Count(), 1));
    std::vector<ColumnWidest> parts(static_cast<std::size_t>(workers));
    RunAll(contacts.Workers(), workers, [&](int w) {
        ColumnWidest part;
        for (int r = w; r < ranges; r += workers) {
            const auto [first, count] = unmeasured_[static_cast<std::size_t>(r)];
            for (int i = first; i < first + count; ++i)
                measure_->Widen(contacts.At(i), part);
        }
        parts[static_cast<std::size_t>(w)] = part;
    });
    for (const ColumnWidest& part : parts)
        widest_.Merge(part);
    unmeasured_.clear();
}

} // namespace karvel
