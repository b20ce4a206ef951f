#pragma once
// The widest texts of the details columns, measured during the early read
// of the phone book as each batch of contacts is decoded, while its texts
// are still in the cache: the window then fits its columns without another
// pass over a million contacts. The table of character advances for the
// list's font is made on a thread of its own (fonts take some 15 ms to load
// at start-up); the batches decoded before it was ready are measured at the
// end of the read.
#include "store/ContactList.h"
#include "store/TextMeasure.h"

#include <QFont>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace karvel {

class EarlyColumnFit
{
public:
    // Begins making the advances of `font`.
    explicit EarlyColumnFit(const QFont& font);
    // Begins making the advances with `makeAdvances`, on a thread of its own.
    explicit EarlyColumnFit(std::function<CharacterAdvances()> makeAdvances);
    // Waits for the advances, should they still be in the making.
    ~EarlyColumnFit() = default;
    EarlyColumnFit(const EarlyColumnFit&) = delete;
    EarlyColumnFit& operator=(const EarlyColumnFit&) = delete;

    // Takes in contacts just decoded (see ContactsDecoded); on any thread.
    void Decoded(int first, const Contact* contacts, int count);
    // Waits until the advances are made: contacts decoded from then on are
    // measured at once.
    void WaitForAdvances() const { making_.wait(); }
    // After the read of `contacts`: measures the contacts decoded before the
    // advances were ready, on the list's workers, and notes whether the
    // contacts told were exactly the list's (every contact the read appends
    // is told, so as many told as the list holds means each once).
    void Finish(const ContactList& contacts);

    // After Finish: whether Widest holds the widest texts of the list read.
    bool Whole() const { return whole_; }
    const CharacterAdvances& Advances() const { return measure_->Advances(); }
    const ColumnWidest& Widest() const { return widest_; }

private:
    std::unique_ptr<const TextMeasure> measure_;
    // measure_ once it is made: the reading threads look here.
    std::atomic<const TextMeasure*> ready_{nullptr};
    std::future<void> making_;

    std::mutex mutex_; // over what follows, until Finish
    ColumnWidest widest_;
    std::vector<std::pair<int, int>> unmeasured_; // first, count
    long long told_ = 0;                          // contacts told
    bool whole_ = false;
};

} // namespace karvel
