#include "korvel/shell/main_thread.hpp"
#include "korvel/shell/invoke.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace korvel::shell;

namespace {

// Records the thread that destroyed it.
struct DiesSomewhere {
    explicit DiesSomewhere(std::atomic<int>* off_main) : off_main_(off_main) {}
    ~DiesSomewhere() {
        if (!main_thread::is_current()) ++*off_main_;
    }
    std::atomic<int>* off_main_;
};

void run_main_until(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

// A job posted from a worker runs on the main thread even while no loop is running there; an
// invoke of the default context would have taken the idle context and run it on the worker.
TEST(MainThread, WorkerPostsRunOnTheMainThreadEvenWithoutARunningLoop) {
    main_thread::adopt_current();
    std::atomic<int> ran{0}, off_main{0};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            main_thread::post([&] {
                if (!main_thread::is_current()) ++off_main;
                ++ran;
            });
    });
    worker.join();
    EXPECT_EQ(ran.load(), 0) << "nothing runs before the main thread turns its loop";
    run_main_until([&] { return ran.load() == 100; });
    EXPECT_EQ(off_main.load(), 0);
}

TEST(MainThread, PostsFromOneWorkerKeepTheirOrder) {
    main_thread::adopt_current();
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) main_thread::post([&seen, i] { seen.push_back(i); });
    });
    worker.join();
    run_main_until([&] { return seen.size() == 50; });
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

// The bridge's answer path: a worker answers, the reply is sent on the main thread, and the
// worker's own copy of the handle goes last. The handle must still die on the main thread.
TEST(MainThread, AReplyHandleDroppedLastByAWorkerDiesOnTheMainThread) {
    main_thread::adopt_current();
    std::atomic<int> off_main{0}, sent{0};
    constexpr int kCalls = 2000;
    std::vector<std::thread> workers;
    for (int i = 0; i < kCalls; ++i) {
        auto pending = main_thread::make_shared_owned<DiesSomewhere>(&off_main);
        Responder responder("test", [pending, &sent](Reply) { main_thread::post([pending, &sent] { ++sent; }); });
        workers.emplace_back([r = std::move(responder)]() mutable {
            r.resolve(nullptr);
            // Give the main thread every chance to finish with its copy first.
            std::this_thread::yield();
        });
        if (workers.size() == 16) {
            for (auto& w : workers) w.join();
            workers.clear();
        }
        g_main_context_iteration(nullptr, FALSE);
    }
    for (auto& w : workers) w.join();
    run_main_until([&] { return sent.load() == kCalls && !g_main_context_pending(nullptr); });
    EXPECT_EQ(off_main.load(), 0);
}

TEST(MainThreadDeathTest, ACheckOffTheMainThreadFailsLoudly) {
    ASSERT_TRUE(main_thread::checks_enabled()) << "the tests run with KORVEL_THREAD_CHECKS=1";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            main_thread::adopt_current();
            std::thread([] { main_thread::check("a window call"); }).join();
        },
        "a window call ran off the main thread");
}
