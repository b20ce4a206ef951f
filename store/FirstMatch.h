#pragma once
// The first of a long run of places that holds what is looked for, found by
// the list's workers together: piece by piece in order, each piece giving up
// once an earlier one has found a match, the earliest match of all winning.
// The contacts lie about in memory after a sort, so each worker fetches a
// few places ahead of the one it looks at.
#include "store/ParallelRun.h"

#include <atomic>

namespace karvel {

// From this many places on the workers search together.
inline constexpr long long ParallelFirstMatchFrom = 32768;

// The first i in [0, count) for which matches(i) holds, or -1. fetchAhead(i)
// is told of place i a few places before it is looked at; it only prefetches
// what matches(i) will read. Both run on any of the pool's threads.
template <class Matches, class FetchAhead>
int FirstMatch(WorkerPool& pool, int count, const Matches& matches, const FetchAhead& fetchAhead)
{
    if (count <= 0)
        return -1;
    std::atomic<int> found{count};
    // The first match among places [from, to), or -1; gives up once another
    // piece has found a match before `from`.
    const auto firstIn = [&](int from, int to) {
        constexpr int Ahead = 8;
        for (int i = from; i < to; ++i) {
            if ((i & 1023) == 0 && found.load(std::memory_order_relaxed) < from)
                return -1;
            if (i + Ahead < to)
                fetchAhead(i + Ahead);
            if (matches(i))
                return i;
        }
        return -1;
    };
    const int workers = WorkerCount(count, ParallelFirstMatchFrom);
    const int pieces = workers == 1 ? 1 : workers * 16;
    std::atomic<int> nextPiece{0};
    RunAll(pool, workers, [&](int) {
        for (int p; (p = nextPiece.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
            const int from = SliceStart(count, p, pieces);
            if (found.load(std::memory_order_relaxed) < from)
                return; // so are all later pieces
            const int i = firstIn(from, SliceStart(count, p + 1, pieces));
            if (i < 0)
                continue;
            int earliest = found.load(std::memory_order_relaxed);
            while (i < earliest && !found.compare_exchange_weak(earliest, i))
                ;
        }
    });
    return found.load() < count ? found.load() : -1;
}

} // namespace karvel
