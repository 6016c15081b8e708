/*
 * Checks that the pools grow under blocked tasks, shrink when idle and keep to their cap.
 */
#include "korvel/shell/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>

using namespace korvel::shell;
using namespace std::chrono_literals;

// Every pending terminal read parks one blocking worker: far more parked tasks than cores
// must all be running at once, or the later ones would wait forever.
TEST(TaskRuntime, BlockingPoolGrowsPastTheCores) {
    TaskRuntime runtime([](std::function<void()> fn) { fn(); });
    const int parked = 64;
    // Opens only when all 64 tasks have started, so a pool that stopped growing earlier would hang
    // the test.
    std::latch all_running(parked);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> done{0};
    for (int i = 0; i < parked; ++i) {
        runtime.spawn_blocking([&] {
            all_running.count_down();
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
            ++done;
        });
    }
    EXPECT_TRUE(all_running.try_wait() || (all_running.wait(), true));
    EXPECT_GE(runtime.blocking_threads(), static_cast<std::size_t>(parked));
    {
        // Set under the lock, or a worker between its check and its sleep could miss the wake-up.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    while (done.load() < parked) std::this_thread::sleep_for(1ms);
}

TEST(WorkerPool, IdleThreadsLeaveAndAreReplacedOnDemand) {
    WorkerPool pool(4, 50ms);
    std::atomic<int> runs{0};
    for (int i = 0; i < 4; ++i) pool.submit([&] { ++runs; });
    while (runs.load() < 4) std::this_thread::sleep_for(1ms);
    // Waits up to 200 times 5 ms, about a second, for threads due to leave after 50 ms idle.
    for (int i = 0; i < 200 && pool.thread_count() > 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pool.thread_count(), 0u);
    // With no thread left, this has to start a new one.
    pool.submit([&] { ++runs; });
    while (runs.load() < 5) std::this_thread::sleep_for(1ms);
}

TEST(WorkerPool, RunsQueuedWorkBeyondItsCap) {
    WorkerPool pool(2, 1s);
    std::atomic<int> runs{0};
    for (int i = 0; i < 100; ++i) pool.submit([&] { ++runs; });
    while (runs.load() < 100) std::this_thread::sleep_for(1ms);
    // The threads may still be waiting out their idle second, so only the upper bound is checked.
    EXPECT_LE(pool.thread_count(), 2u);
}
