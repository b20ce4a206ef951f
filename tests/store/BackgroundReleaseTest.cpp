// The release thread: jobs run in the order they were handed over, off the
// caller's thread; Wait and the end of the release wait for every one; a
// forked copy of the process, which has no such thread, runs them in place.
#include "store/BackgroundRelease.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace karvel;

TEST(BackgroundRelease, JobsRunInOrderOffTheCallersThreadAndWaitWaitsForThem)
{
    BackgroundRelease release;
    std::vector<int> ran; // touched by the jobs only until Wait returns
    std::thread::id ranOn;
    for (int i = 0; i < 100; ++i) {
        // A job may own what it frees, and need not be copyable.
        auto owned = std::make_unique<int>(i);
        release.Later([&ran, &ranOn, owned = std::move(owned)] {
            ran.push_back(*owned);
            ranOn = std::this_thread::get_id();
        });
    }
    release.Wait();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(BackgroundRelease, TheEndRunsTheJobsStillWaiting)
{
    std::atomic<int> ran{0};
    {
        BackgroundRelease release;
        for (int i = 0; i < 20; ++i)
            release.Later([&ran] { ran++; });
    }
    EXPECT_EQ(ran.load(), 20);
}

TEST(BackgroundRelease, AForkedCopyRunsItsJobsInPlace)
{
    BackgroundRelease release;
    release.Later([] {});
    release.Wait(); // the thread is running now
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5); // a job waiting for a thread that is not there ends the child
        bool ran = false;
        release.Later([&ran] { ran = true; });
        release.Wait();
        ::_exit(ran ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
