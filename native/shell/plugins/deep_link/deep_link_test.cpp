/*
 * Checks which texts count as links, which argument lists are announced, and what a later link
 * does to an earlier one. Links are taken before anything listens, so the events are collected
 * afterwards with delivered_on_listen, and the stored link is read through a call as the page
 * would make it.
 */
#include "deep_link.hpp"

#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

using namespace korvel;
using deep_link::DeepLinkPlugin;
using shell::Json;

namespace {

std::unique_ptr<shell::App> app_with_plugin() {
    // Calls reach a plugin only when the grants allow them, so get_current has to be listed here
    // for the calls below to succeed.
    auto ctx = testkit::context_allowing({"deep-link|get_current"});
    ctx.config.deep_link_schemes = {"korvelspace"};
    auto app = testkit::make_app(std::move(ctx));
    app->add_plugin(std::make_unique<DeepLinkPlugin>());
    return app;
}

}  // namespace

TEST(DeepLink, WhatCountsAsALinkOfTheScheme) {
    const std::vector<std::string> schemes{"korvelspace"};
    // The scheme must match as a whole: "korvelspaces" only begins with the configured one,
    // "korvelspace" has no colon and so no scheme, and the path merely contains a link further in.
    const std::pair<const char*, bool> cases[] = {
        {"korvelspace://auth?token=t0k&state=s1", true},
        {"KorvelSpace://auth", true},
        {"korvelspace:auth", true},
        {"korvelspace://", true},
        {"https://example.com", false},
        {"korvelspaces://auth", false},
        {"korvelspace", false},
        {"/home/u/korvelspace://x", false},
        {"", false},
        {"-x", false},
    };
    for (const auto& [arg, expected] : cases) EXPECT_EQ(deep_link::is_link_of(arg, schemes), expected) << arg;
}

TEST(DeepLink, OnlyASingleArgumentThatIsALinkIsAnnounced) {
    const std::string link = "korvelspace://auth?token=t0k&state=s1";
    struct Case {
        std::vector<std::string> argv;
        bool announced;
    };
    // The size is checked first: with "-x" before the link the list has three entries and is
    // refused, although the link itself is valid.
    const Case cases[] = {
        {{"korvel", link}, true},          {{"korvel"}, false},         {{"korvel", "-x", link}, false},
        {{"korvel", link, "/tmp"}, false}, {{"korvel", "/tmp"}, false}, {{"korvel", "https://example.com"}, false},
    };
    for (const auto& c : cases) {
        // A new app for each case, so no link or held event carries over from the one before.
        auto app = app_with_plugin();
        auto* plugin = deep_link::find(*app);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->take_arguments(*app, c.argv), c.announced) << c.argv.size();
        auto got = testkit::delivered_on_listen(*app, deep_link::kLinkEvent);
        auto current = testkit::call(*app, "plugin:deep-link|get_current");
        ASSERT_TRUE(current.ok);
        if (c.announced) {
            EXPECT_EQ(got, std::vector<std::string>{Json::array({link}).dump()});
            EXPECT_EQ(current.body, Json::array({link}).dump());
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(current.body, "null");
        }
    }
}

TEST(DeepLink, ALaterLinkReplacesTheCurrentOne) {
    auto app = app_with_plugin();
    auto* plugin = deep_link::find(*app);
    plugin->take_arguments(*app, {"korvel", "korvelspace://one"});
    // Refused before the stored link is touched, so the first one is still current.
    plugin->take_arguments(*app, {"korvel", "/not/a/link"});
    EXPECT_EQ(testkit::call(*app, "plugin:deep-link|get_current").body, R"(["korvelspace://one"])");
    plugin->take_arguments(*app, {"korvel", "korvelspace://two"});
    EXPECT_EQ(testkit::call(*app, "plugin:deep-link|get_current").body, R"(["korvelspace://two"])");
    // Storage keeps just the latest link, but each accepted one was emitted: three lists taken,
    // one refused, two events.
    EXPECT_EQ(testkit::delivered_on_listen(*app, deep_link::kLinkEvent).size(), 2u);
}
