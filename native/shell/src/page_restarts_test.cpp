/*
 * Checks the delays a page gets when its process ends several times, feeding made-up times so that
 * nothing has to wait.
 */
#include "page_restarts.hpp"

#include <gtest/gtest.h>

using namespace korvel::shell;
using namespace std::chrono_literals;

TEST(PageRestarts, QuickForTheFirstFewThenPausedUntilTheMinuteHasPassed) {
    PageRestarts restarts;
    const auto t0 = PageRestarts::Clock::time_point{} + 1h;
    struct Case {
        std::chrono::seconds at;
        std::chrono::milliseconds delay;
    };
    // One object takes every row in order, so earlier ends count. At 200 s the newest of them is
    // 170 s old, and all have dropped out of the window.
    const Case cases[] = {
        {0s, 0ms},       {5s, 0ms},       {10s, 0ms},  // three quick restarts
        {12s, 10'000ms}, {30s, 10'000ms},              // then a pause each
        {200s, 0ms},                                   // a quiet minute forgives everything
    };
    for (const auto& c : cases) EXPECT_EQ(restarts.next_delay(t0 + c.at), c.delay) << "at " << c.at.count() << " s";
}
