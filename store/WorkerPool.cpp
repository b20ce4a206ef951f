#include "store/WorkerPool.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace karvel {
namespace {

// The allocator gives a thread its own heap at its first allocation, and
// setting one up maps memory, which holds up every thread of the process
// that maps or first writes pages at that moment: a dozen workers doing so
// at once in the middle of their first large job (a sort) cost it several
// milliseconds. So each worker takes its heap as it starts.
void TakeOwnHeap()
{
    void* volatile first = std::malloc(1);
    std::free(first);
}

} // namespace

WorkerPool::~WorkerPool()
{
    if (ForkedCopy()) {
        // The threads stayed in the parent; there is nobody to stop or join.
        for (auto& thread : threads_)
            thread.detach();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

int WorkerPool::Size() const
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

bool WorkerPool::ForkedCopy() const
{
    const pid_t owner = owner_.load(std::memory_order_acquire);
    return owner != 0 && owner != ::getpid();
}

void WorkerPool::Start()
{
    started_ = true;
    owner_.store(::getpid(), std::memory_order_release);
    const int helpers = Size() - 1;
    threads_.reserve(static_cast<std::size_t>(helpers));
    for (int i = 0; i < helpers; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break; // fewer threads help
        }
    }
}

void WorkerPool::Run(int count, const std::function<void(int)>& task,
                     const std::function<void()>& meanwhile)
{
    // A forked copy of the process has the memory of the pool but not its
    // threads; the lock may even have been held by one of them at the fork.
    const bool forked = ForkedCopy();
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    bool share = false;
    if (!forked) {
        lock.lock();
        share = !busy_ && (count > 1 || (count == 1 && meanwhile));
        if (share && !started_)
            Start();
        share = share && !threads_.empty();
    }
    if (!share) {
        if (lock.owns_lock())
            lock.unlock();
        std::exception_ptr error;
        if (meanwhile) {
            try {
                meanwhile();
            } catch (...) {
                error = std::current_exception();
            }
        }
        for (int i = 0; i < count; ++i) {
            try {
                task(i);
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        if (error)
            std::rethrow_exception(error);
        return;
    }

    busy_ = true;
    task_ = &task;
    count_ = count;
    next_ = 0;
    running_ = 0;
    error_ = nullptr;
    ++job_;
    lock.unlock();
    wake_.notify_all();

    std::exception_ptr own;
    if (meanwhile) {
        try {
            meanwhile();
        } catch (...) {
            own = std::current_exception();
        }
    }
    RunTasks();

    lock.lock();
    finished_.wait(lock, [&] { return next_ >= count_ && running_ == 0; });
    task_ = nullptr;
    busy_ = false;
    std::exception_ptr error = own ? own : error_;
    error_ = nullptr;
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

void WorkerPool::RunTasks()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (task_ && next_ < count_) {
        const int i = next_++;
        ++running_;
        const std::function<void(int)>* task = task_;
        lock.unlock();
        std::exception_ptr error;
        try {
            (*task)(i);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !error_)
            error_ = error;
        if (--running_ == 0 && next_ >= count_)
            finished_.notify_all();
    }
}

void WorkerPool::Work()
{
    TakeOwnHeap();
    long long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || (task_ && job_ != seen); });
        if (stopping_)
            return;
        seen = job_;
        lock.unlock();
        RunTasks();
        lock.lock();
    }
}

} // namespace karvel
