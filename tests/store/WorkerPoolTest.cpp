// The list's worker threads: every task of a job runs once, a job started
// from inside a task runs where it is instead of waiting for itself, errors
// come back to the caller, and a forked copy of the process still finishes
// its jobs although the threads stayed behind.
#include "store/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace karvel;

TEST(WorkerPool, EveryTaskRunsOnceAndNestedJobsRunInPlace)
{
    WorkerPool pool;
    for (int job = 0; job < 50; ++job) {
        std::vector<std::atomic<int>> runs(300);
        std::atomic<int> nested{0};
        pool.Run(300, [&](int i) {
            runs[static_cast<std::size_t>(i)]++;
            if (i % 100 == 7) // a task that shares out work of its own
                pool.Run(10, [&](int) { nested++; });
        });
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << job << " " << i;
        ASSERT_EQ(nested.load(), 30) << job;
    }

    // The caller's own work runs on the calling thread, while the tasks run.
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id meanwhileOn;
    std::atomic<int> tasks{0};
    pool.Run(
        20, [&](int) { tasks++; }, [&] { meanwhileOn = std::this_thread::get_id(); });
    EXPECT_EQ(meanwhileOn, caller);
    EXPECT_EQ(tasks.load(), 20);
}

TEST(WorkerPool, TheFirstErrorReachesTheCallerAfterEveryTaskEnded)
{
    WorkerPool pool;
    std::atomic<int> ended{0};
    EXPECT_THROW(pool.Run(64,
                          [&](int i) {
                              ended++;
                              if (i % 16 == 3)
                                  throw std::runtime_error("task failed");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 64);
    EXPECT_THROW(pool.Run(
                     4, [](int) {}, [] { throw std::logic_error("meanwhile failed"); }),
                 std::logic_error);
    // And the pool works on.
    std::atomic<int> sum{0};
    pool.Run(100, [&](int i) { sum += i; });
    EXPECT_EQ(sum.load(), 4950);
}

TEST(WorkerPool, AForkedCopyFinishesItsJobsWithoutTheThreads)
{
    WorkerPool pool;
    std::atomic<int> warm{0};
    pool.Run(32, [&](int) { warm++; }); // the threads are running now
    ASSERT_EQ(warm.load(), 32);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5); // a job waiting for threads that are not there ends the child
        std::atomic<int> sum{0};
        pool.Run(100, [&](int i) { sum += i; });
        ::_exit(sum.load() == 4950 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
