/*
 * Exercises a worker thread that runs one stored job per Post and reports back through Wait. The
 * calls go in the order Start, Post, Wait and Stop, and an exception from the job is carried to
 * the next Wait unless another Post or a Stop comes first. Tests that need a certain overlap force
 * it with atomics, a promise or a short sleep. The last test drives the same cycle through the
 * free functions.
 */
#include "platform/job_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// A type of its own, so that catching it proves the job's exception arrives unchanged and not as a
// plain std::runtime_error.
struct JobFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST(JobWorker, WaitWithoutPostReturnsAtOnce) {
    JobWorker never;  // not even started
    EXPECT_NO_THROW(never.Wait());
    JobWorker worker;
    int runs = 0;
    worker.Start([&] { ++runs; });
    EXPECT_NO_THROW(worker.Wait());
    EXPECT_NO_THROW(worker.Wait());
    worker.Stop();
    EXPECT_EQ(runs, 0);
}

// The counters are deliberately not atomic. Post must make the owner's writes visible to the job,
// and Wait must make the job's writes visible to the owner. In the first round the job stores 0 in
// lastSeen and leaves runs at 1.
TEST(JobWorker, EachPostRunsTheJobOnceAndWaitPublishesItsData) {
    JobWorker worker;
    int runs = 0;        // plain data, handed over by post and wait
    int lastSeen = -1;
    worker.Start([&] { lastSeen = runs++; });
    for (int i = 0; i < 200; ++i) {
        worker.Post();
        worker.Wait();
        ASSERT_EQ(runs, i + 1);
        ASSERT_EQ(lastSeen, i);
    }
    worker.Stop();
}

TEST(JobWorker, SecondPostWaitsForTheFirstRunAndDropsItsException) {
    JobWorker worker;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    worker.Start([&] {
        // The incremented value is the number of this run, so only the first one blocks on the
        // gate and throws.
        int run = ++started;
        if (run == 1) {
            opened.wait();
            ++finished;
            throw JobFailure("first run");
        }
        ++finished;
    });
    worker.Post();
    // Opens the gate from a third thread, because the main thread is about to block in Post. It
    // waits until the first run has begun, and the 20 ms give the second Post time to arrive while
    // that run is still held.
    std::thread opener([&] {
        while (started.load() == 0) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.set_value();
    });
    worker.Post();  // blocks until the first run has ended
    // At least 1, not exactly 1: the second run may already have finished when this line reads the
    // counter.
    EXPECT_GE(finished.load(), 1);
    EXPECT_NO_THROW(worker.Wait());  // the first run's exception was dropped by the post
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(finished.load(), 2);
    opener.join();
    worker.Stop();
}

TEST(JobWorker, ExceptionIsRethrownToTheWaiterExactlyOnce) {
    JobWorker worker;
    int runs = 0;
    worker.Start([&] {
        // Odd runs throw. Each round posts twice, so rounds 0, 1 and 2 fail on runs 1, 3 and 5 and
        // succeed on runs 2, 4 and 6.
        if (++runs % 2 == 1) throw JobFailure("mix failed " + std::to_string(runs));
    });
    for (int round = 0; round < 3; ++round) {
        worker.Post();
        try {
            worker.Wait();
            FAIL() << "no exception";
        } catch (const JobFailure& e) {  // the job's own type reaches the owner
            EXPECT_EQ(std::string(e.what()), "mix failed " + std::to_string(2 * round + 1));
        }
        // Nothing was posted since the failure, so a second throw here would mean that the first
        // Wait did not clear the stored exception.
        EXPECT_NO_THROW(worker.Wait());
        worker.Post();  // the thread survived the exception
        EXPECT_NO_THROW(worker.Wait());
    }
    worker.Stop();
    EXPECT_EQ(runs, 6);
}

// Calling an empty std::function throws std::bad_function_call. That happens on the worker thread
// and must reach Wait like a job's own exception. The second pass shows that the thread is still
// alive.
TEST(JobWorker, EmptyJobFailsLikeAnyOtherJob) {
    JobWorker worker;
    worker.Start(nullptr);
    for (int i = 0; i < 2; ++i) {
        worker.Post();
        EXPECT_THROW(worker.Wait(), std::bad_function_call);
    }
    worker.Stop();
}

// Stop must not discard a run that was posted but has not begun. Repeating it 100 times gives the
// thread a chance to be caught both before and after it picks up the job.
TEST(JobWorker, StopRightAfterPostRunsThePendingJobOnce) {
    for (int i = 0; i < 100; ++i) {
        JobWorker worker;
        std::atomic<int> runs{0};
        worker.Start([&] { ++runs; });
        worker.Post();
        worker.Stop();
        ASSERT_EQ(runs.load(), 1) << "iteration " << i;
        EXPECT_FALSE(worker.IsStarted());
    }
}

TEST(JobWorker, StopFinishesARunningJob) {
    JobWorker worker;
    std::atomic<bool> inside{false};
    std::atomic<bool> completed{false};
    worker.Start([&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        completed = true;
    });
    // The loop below holds Stop back until the job is inside its sleep, so the stop meets a run in
    // progress.
    worker.Post();
    while (!inside.load()) std::this_thread::yield();
    worker.Stop();
    EXPECT_TRUE(completed.load());
}

TEST(JobWorker, StopOnIdleOrStoppedWorkerReturns) {
    JobWorker idle;
    idle.Start([] {});
    idle.Stop();
    idle.Stop();  // a second stop does nothing
    JobWorker never;
    never.Stop();
    EXPECT_FALSE(never.IsStarted());
    // An exception of a run nobody waited for is dropped with the worker.
    JobWorker throwing;
    throwing.Start([] { throw JobFailure("unwaited"); });
    throwing.Post();
    EXPECT_NO_THROW(throwing.Stop());
    // The stored exception went away with the stopped thread, so there is nothing left to wait for
    // or rethrow.
    EXPECT_NO_THROW(throwing.Wait());
}

// With no thread, a posted run could not finish and a later Wait would block. Post throws instead,
// both before the first Start and after a Stop, and leaves nothing pending.
TEST(JobWorker, PostWithoutAThreadIsRefusedInsteadOfHanging) {
    JobWorker worker;
    EXPECT_THROW(worker.Post(), std::logic_error);
    worker.Start([] {});
    worker.Stop();
    EXPECT_THROW(worker.Post(), std::logic_error);
    EXPECT_NO_THROW(worker.Wait());
}

TEST(JobWorker, RestartReplacesTheJob) {
    JobWorker worker;
    int first = 0, second = 0;
    worker.Start([&] { ++first; });
    worker.Post();
    // Start on a running worker takes the old thread down first, so the run posted above still
    // counts for the first job.
    worker.Start([&] { ++second; });  // the pending run finishes before the old thread ends
    worker.Post();
    worker.Wait();
    worker.Stop();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(JobWorker, DestructorStopsTheThread) {
    // Declared outside the block so that it outlives the worker, whose destructor still lets the
    // pending run finish.
    std::atomic<int> runs{0};
    {
        JobWorker worker;
        worker.Start([&] { ++runs; });
        worker.Post();
    }
    EXPECT_EQ(runs.load(), 1);
}

TEST(MainJobWorker, FreeFunctionsDriveTheMainLoopWorker) {
    int mixed = 0;
    StartJobWorker([&] {
        if (++mixed == 2) throw JobFailure("audio");
    });
    EXPECT_TRUE(IsJobWorkerRunning());
    PostWorkerJob();
    WaitWorkerJob();
    PostWorkerJob();
    EXPECT_THROW(WaitWorkerJob(), JobFailure);
    PostWorkerJob();
    // The third run was posted but not waited for. Stop completes it, which is why mixed ends at
    // 3.
    StopJobWorker();
    EXPECT_FALSE(IsJobWorkerRunning());
    EXPECT_EQ(mixed, 3);
}

}  // namespace
