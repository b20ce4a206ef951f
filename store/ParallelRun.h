#pragma once
// Splitting one long scan or sort of the contact list over a few threads.
// The threads only read the list (or write their own part of a result); the
// caller waits for all of them before it goes on, so the rest of the program
// never sees a second thread.
#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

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

// Runs task(0) .. task(count - 1), each on a thread of its own, and waits for
// all. A task whose thread cannot be started runs on the calling thread.
template <typename Task> void RunAll(int count, const Task& task)
{
    if (count == 1) {
        task(0);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    for (int t = 0; t < count; ++t) {
        try {
            threads.emplace_back(task, t);
        } catch (const std::system_error&) {
            task(t);
        }
    }
    for (auto& thread : threads)
        thread.join();
}

// The first index of slice `w` when `n` items are cut into `workers` slices.
inline int SliceStart(int n, int w, int workers)
{
    return static_cast<int>(static_cast<long long>(n) * w / workers);
}

} // namespace karvel
