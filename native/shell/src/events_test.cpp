/*
 * Checks that EventHub holds events for a name without listeners, within bounds, and replays them
 * to the first one. Page stands in for the web page by recording each delivery as a pair of name
 * and JSON text.
 */
#include "korvel/shell/events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace korvel::shell;

namespace {
struct Page {
    std::vector<std::pair<std::string, std::string>> got;
    EventHub hub;
    // The callback captures this, so a Page must stay where it was built.
    Page() {
        hub.set_deliver([this](const std::string& e, const std::string& p) { got.emplace_back(e, p); });
    }
};
}  // namespace

TEST(EventHub, HoldsEventsUntilTheirFirstListener) {
    Page page;
    page.hub.emit("korvel://open-folder", "/home/u/p");
    page.hub.emit("other", 1);
    EXPECT_TRUE(page.got.empty());
    page.hub.listen("korvel://open-folder", 1);
    ASSERT_EQ(page.got.size(), 1u);
    EXPECT_EQ(page.got[0].second, "\"/home/u/p\"");
    page.hub.listen("korvel://open-folder", 2);  // a second listener gets nothing twice
    EXPECT_EQ(page.got.size(), 1u);
    page.hub.emit("korvel://open-folder", "/x");
    EXPECT_EQ(page.got.size(), 2u);
    EXPECT_EQ(page.hub.held("other"), 1u);
}

TEST(EventHub, HeldEventsAreBounded) {
    Page page;
    for (int i = 0; i < 100; ++i) page.hub.emit("e", i);
    EXPECT_EQ(page.hub.held("e"), EventHub::kHeldPerEvent);
    page.hub.listen("e", 1);
    ASSERT_EQ(page.got.size(), EventHub::kHeldPerEvent);
    EXPECT_EQ(page.got.back().second, "99");  // the newest are kept
    // The listen above emptied the queue of "e", so these names fill the table themselves; the
    // last finds it full and is dropped.
    for (int i = 0; i < 200; ++i) page.hub.emit("name-" + std::to_string(i), i);
    EXPECT_EQ(page.hub.held("name-199"), 0u);
}

TEST(EventHub, AReloadedPageListensAfresh) {
    Page page;
    page.hub.listen("e", 1);
    page.hub.forget_listeners();
    page.hub.emit("e", true);
    EXPECT_TRUE(page.got.empty());
    page.hub.listen("e", 5);
    EXPECT_EQ(page.got.size(), 1u);
    page.hub.unlisten("e", 5);
    // Handler 5 was the last listener, so this event is held again.
    page.hub.emit("e", false);
    EXPECT_EQ(page.got.size(), 1u);
    EXPECT_EQ(page.hub.held("e"), 1u);
}
