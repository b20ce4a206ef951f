#pragma once
// Splitting one long scan or sort of the contact list over a few threads:
// those of the list's worker pool. The threads only read the list (or write
// their own part of a result); the caller waits for all of them before it
// goes on, so the rest of the program never sees a second thread at work.
#include "store/WorkerPool.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace karvel {

// How many threads work on `items` items: one below `threshold` items,
// otherwise as many as the machine has cores, at most `most`.
inline int WorkerCount(long long items, long long threshold, int most = 16)
{
    if (items < threshold)
        return 1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::min<unsigned>(cores, static_cast<unsigned>(most)));
}

// Runs task(0) .. task(count - 1) on the pool and waits for all; one task
// runs on the calling thread alone. With `meanwhile`, the calling thread runs
// that first while the pool's threads take the tasks (see WorkerPool::Run).
template <typename Task>
void RunAll(WorkerPool& pool, int count, const Task& task,
            const std::function<void()>& meanwhile = nullptr)
{
    if (count == 1 && !meanwhile) {
        task(0);
        return;
    }
    pool.Run(count, std::function<void(int)>(std::cref(task)), meanwhile);
}

// The first index of slice `w` when `n` items are cut into `workers` slices.
inline int SliceStart(int n, int w, int workers)
{
    return static_cast<int>(static_cast<long long>(n) * w / workers);
}

} // namespace karvel
