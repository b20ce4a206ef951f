#pragma once
// One thread that gives back memory the program has done with: the contacts
// a delete dropped from a large list, the block a move left behind, a sort's
// working arrays. Freeing a million contacts means millions of calls to
// free() and unmapping hundreds of megabytes; done on this thread, the user
// sees the list change at once instead of after the clean-up. The thread
// lets a short grace time pass before each job, so that the program's next
// steps (showing the change) do not compete with it for memory; Wait cuts
// it short. Jobs run in the order they were handed over; the destructor
// waits for all of them. A job must own what it frees, touch nothing else,
// and not throw.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <utility>

namespace karvel {

class BackgroundRelease
{
public:
    BackgroundRelease() = default;
    ~BackgroundRelease(); // runs the jobs still waiting, then stops the thread
    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;

    // Hands over a job (a function object, which may own what it frees and
    // need not be copyable). It runs here and now where no thread can take
    // it: the thread cannot be started, or this is a forked copy of the
    // process.
    template <class Job> void Later(Job job)
    {
        Hand(std::make_unique<Holder<Job>>(std::move(job)));
    }

    // Waits until every job handed over so far has run.
    void Wait();

private:
    struct Task
    {
        virtual ~Task() = default;
        virtual void Run() = 0;
    };
    template <class Job> struct Holder final : Task
    {
        explicit Holder(Job&& j) : job(std::move(j)) {}
        void Run() override { job(); }
        Job job;
    };

    static constexpr std::chrono::milliseconds Grace{100};

    void Hand(std::unique_ptr<Task> task);
    void Work();
    bool ForkedCopy() const;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::unique_ptr<Task>> waiting_;
    bool running_ = false; // a job is being run
    bool stopping_ = false;
    int waiters_ = 0; // threads in Wait
    std::thread thread_;
    std::atomic<pid_t> owner_{0}; // the process that started the thread
};

} // namespace karvel
