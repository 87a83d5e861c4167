#include "platform/job_worker.h"

#include "platform/signal_stack.h"

#include <atomic>
#include <stdexcept>

namespace {
thread_local const JobWorker* tRunningWorker = nullptr;  // the worker whose thread this is
} // namespace

JobWorker::~JobWorker() { Stop(); }

void JobWorker::Start(std::function<void()> job) {
    Stop();  // a second start replaces the thread instead of abandoning a joinable one
    job_ = std::move(job);
    pending_ = running_ = stop_ = false;
    error_ = nullptr;
    try {
        thread_ = std::thread([this] { RunLoop(); });
    } catch (...) {
        job_ = nullptr;  // no thread, no worker
        throw;
    }
}

void JobWorker::Post() {
    // Without a thread the post would never be taken and the next wait would hang.
    if (!thread_.joinable()) throw std::logic_error("PostWorkerJob on a job worker that is not running");
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !pending_ && !running_; });
    error_ = nullptr;  // a run nobody waited for: its exception is dropped
    pending_ = true;
    posted_.notify_all();
}

void JobWorker::Wait() {
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return !pending_ && !running_; });
        error = std::move(error_);
        error_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

void JobWorker::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    posted_.notify_all();
    thread_.join();
    error_ = nullptr;
    job_ = nullptr;
}

void JobWorker::RunLoop() {
    tRunningWorker = this;
    EnsureSignalStack();  // the crash handler runs on it
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        posted_.wait(lock, [this] { return pending_ || stop_; });
        if (stop_ && !pending_) return;
        pending_ = false;
        running_ = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            job_();  // an empty job throws bad_function_call, captured like any other error
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        running_ = false;
        done_.notify_all();
    }
}

static JobWorker sMainWorker;
static std::atomic<bool> sMainJobWindowOpen{false};

// The window closes even when the wait rethrows the job's error.
struct MainJobWindowClose {
    ~MainJobWindowClose() { sMainJobWindowOpen.store(false, std::memory_order_relaxed); }
};

void StartJobWorker(std::function<void()> job) { sMainWorker.Start(std::move(job)); }
void PostWorkerJob() {
    sMainWorker.Post();
    sMainJobWindowOpen.store(true, std::memory_order_relaxed);
}
void WaitWorkerJob() {
    MainJobWindowClose close;
    sMainWorker.Wait();
}
void StopJobWorker() {
    MainJobWindowClose close;
    sMainWorker.Stop();
}
bool IsJobWorkerRunning() { return sMainWorker.IsStarted(); }
bool IsInsideWorkerJobWindow() {
    return tRunningWorker != &sMainWorker && sMainJobWindowOpen.load(std::memory_order_relaxed);
}
