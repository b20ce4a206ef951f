#include "store/BackgroundRelease.h"

#include <system_error>
#include <unistd.h>

namespace karvel {

BackgroundRelease::~BackgroundRelease()
{
    if (ForkedCopy()) {
        // The thread stayed in the parent; nobody is there to stop or join.
        thread_.detach();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool BackgroundRelease::ForkedCopy() const
{
    const pid_t owner = owner_.load(std::memory_order_acquire);
    return owner != 0 && owner != ::getpid();
}

void BackgroundRelease::Hand(std::unique_ptr<Task> task)
{
    // A forked copy has the memory but not the thread, and its lock may have
    // been held by that thread at the fork.
    if (!ForkedCopy()) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Work(); });
                owner_.store(::getpid(), std::memory_order_release);
            } catch (const std::system_error&) {
            }
        }
        if (thread_.joinable()) {
            waiting_.push_back(std::move(task));
            lock.unlock();
            wake_.notify_one();
            return;
        }
    }
    task->Run();
}

void BackgroundRelease::Wait()
{
    if (ForkedCopy())
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiters_;
    wake_.notify_all(); // no grace for a job somebody waits for
    idle_.wait(lock, [this] { return waiting_.empty() && !running_; });
    --waiters_;
}

void BackgroundRelease::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty())
            return; // stopping, with every job done
        // Freeing competes for the memory system with whatever the program
        // does next, which is mostly showing what changed: that goes first.
        wake_.wait_for(lock, Grace, [this] { return stopping_ || waiters_ > 0; });
        std::unique_ptr<Task> task = std::move(waiting_.front());
        waiting_.pop_front();
        running_ = true;
        lock.unlock();
        task->Run();
        task.reset();
        lock.lock();
        running_ = false;
        if (waiting_.empty())
            idle_.notify_all();
    }
}

} // namespace karvel
