// A persistent thread that runs one fixed job each time it is posted. The owner
// posts, does its own work, then waits; an exception thrown by the job is handed
// to the waiter. Used for the frame's audio job, face preparation and Vulkan
// command recording.
#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class JobWorker {
public:
    JobWorker() = default;
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    void Start(std::function<void()> job);  // StartJobWorker (stops a running thread first)
    void Post();                            // PostWorkerJob: returns at once; logic_error when not started
    void Wait();                            // WaitWorkerJob: rethrows the job's exception
    void Stop();                            // StopJobWorker: runs a pending post, joins
    bool IsStarted() const { return thread_.joinable(); }

private:
    void RunLoop();                         // RunJobWorkerLoop

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable done_;
    std::function<void()> job_;
    std::exception_ptr error_;
    bool pending_ = false;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// The main loop's worker and its free-function interface.
void StartJobWorker(std::function<void()> job);
void PostWorkerJob();
void WaitWorkerJob();
void StopJobWorker();
bool IsJobWorkerRunning();
// True on every thread but the main worker's from PostWorkerJob until the
// matching WaitWorkerJob (or StopJobWorker) returns: the window in which the
// poster must leave the job's data alone.
bool IsInsideWorkerJobWindow();
