#pragma once
// A few threads that stay for the lifetime of their owner (the contact list)
// and share out one job at a time: starting threads for every find or sort
// would cost more than the work on a small list, and milliseconds on a
// large one. The threads only ever run tasks of a job that a caller is
// waiting for; between jobs they sleep.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace karvel {

class WorkerPool
{
public:
    WorkerPool() = default;
    ~WorkerPool(); // stops the threads and waits for them
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // How many threads can work on one job, the caller's included.
    int Size() const;

    // Runs task(0) .. task(count - 1), each once, on the pool's threads and
    // the calling thread, and returns when all have run. With `meanwhile`,
    // the calling thread runs that first (while the pool's threads take the
    // tasks) and then takes the tasks that are left. The first exception of
    // a task, or of meanwhile, is rethrown once every task has ended. When
    // the pool cannot help - it is running a job already (a task started one
    // of its own), its threads cannot be started, or this is a forked copy
    // of the process - meanwhile and then every task run here, in order; so
    // meanwhile must never wait for a task that has not started.
    void Run(int count, const std::function<void(int)>& task,
             const std::function<void()>& meanwhile = nullptr);

private:
    bool ForkedCopy() const;
    void Start();
    void Work();
    void RunTasks();

    mutable std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::vector<std::thread> threads_;
    bool started_ = false;
    bool stopping_ = false;
    bool busy_ = false;
    std::atomic<pid_t> owner_{0}; // the process that started the threads

    // The running job.
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0;
    int next_ = 0;      // the next task to hand out
    int running_ = 0;   // tasks handed out and not yet ended
    long long job_ = 0; // counts jobs, so that a thread takes part in each once
    std::exception_ptr error_;
};

} // namespace karvel
