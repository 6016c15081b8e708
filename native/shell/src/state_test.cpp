/*
 * Checks that the registry holds one value for a type and refuses a second.
 */
#include "korvel/shell/state.hpp"

#include <gtest/gtest.h>

namespace sample {
struct Recorder {
    int value = 0;
};
}  // namespace sample

using namespace korvel::shell;

TEST(StateRegistry, KeepsOneValuePerType) {
    StateRegistry registry;
    ASSERT_TRUE(registry.manage(std::make_shared<sample::Recorder>(sample::Recorder{4})));
    // Carries the value 0, so the 4 read below shows that the refused object did not replace the
    // first.
    auto again = registry.manage(std::make_shared<sample::Recorder>());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "state for type 'sample::Recorder' is already being managed");
    EXPECT_EQ(registry.try_get<sample::Recorder>()->value, 4);
    EXPECT_EQ(registry.try_get<int>(), nullptr);
}
