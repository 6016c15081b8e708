/*
 * Checks the opening size of a window for several work areas, with the wanted and minimum sizes
 * held fixed.
 */
#include "window_fit.hpp"

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

TEST(WindowFit, TheFirstSizeFitsTheWorkAreaButNotBelowTheMinimum) {
    struct Case {
        const char* screen;
        WindowSize work_area;
        WindowSize expected;
    };
    const WindowSize wanted{1600, 1000};
    const WindowSize minimum{900, 600};
    // Each side is fitted alone: at 1920 by 900 the width stays 1600 and the height drops to 900.
    // At 800 by 500 the screen's limit gives way to the minimum, 900 by 600.
    const Case cases[] = {
        {"a large monitor keeps the configured size", {2560, 1400}, {1600, 1000}},
        {"exactly the configured size", {1600, 1000}, {1600, 1000}},
        {"a laptop's screen less its top panel", {1280, 773}, {1280, 773}},
        {"only one side too small", {1920, 900}, {1600, 900}},
        {"smaller than the minimum keeps the minimum", {800, 500}, {900, 600}},
        {"an unknown work area", {0, 0}, {1600, 1000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitted_window_size(wanted, minimum, c.work_area), c.expected) << c.screen;
    }
}

}  // namespace
}  // namespace korvel::shell
