#include "korvel/shell/cloud_origin.hpp"

#include <gtest/gtest.h>

using namespace korvel::shell;

namespace {

AppConfig configured() {
    AppConfig config;
    config.cloud_origin = "https://cloud.example.space";
    config.content_security_policy =
        "default-src 'self'; connect-src 'self' https://cloud.example.space wss://cloud.example.space "
        "https://cloud.example.space.other; frame-src http: https:";
    config.updater.endpoints = {"https://cloud.example.space/api/updates/{{target}}/{{arch}}/{{current_version}}",
                                "https://elsewhere.example/feed"};
    return config;
}

}  // namespace

TEST(CloudOrigin, MovesThePolicyTheFeedAndTheSettingTogether) {
    auto config = configured();
    use_cloud_origin(config, "http://127.0.0.1:4567");
    EXPECT_EQ(config.cloud_origin, "http://127.0.0.1:4567");
    EXPECT_EQ(config.content_security_policy,
              "default-src 'self'; connect-src 'self' http://127.0.0.1:4567 ws://127.0.0.1:4567 "
              "https://cloud.example.space.other; frame-src http: https:");
    EXPECT_EQ(config.updater.endpoints[0], "http://127.0.0.1:4567/api/updates/{{target}}/{{arch}}/{{current_version}}");
    EXPECT_EQ(config.updater.endpoints[1], "https://elsewhere.example/feed");
}

TEST(CloudOrigin, TheTestOriginCountsOnlyUnderAutomationAndOnlyForTheLoopbackAddress) {
    struct Case {
        bool automation;
        const char* value;
        bool taken;
    };
    const Case cases[] = {
        {true, "http://127.0.0.1:4567", true},
        {true, "http://127.0.0.1:65535", true},
        {false, "http://127.0.0.1:4567", false},
        {true, "https://127.0.0.1:4567", false},
        {true, "http://localhost:4567", false},
        {true, "http://127.0.0.1", false},
        {true, "http://127.0.0.1:", false},
        {true, "http://127.0.0.1:4567/", false},
        {true, "http://127.0.0.1:4567@evil.example", false},
        {true, "http://127.0.0.1:65536", false},
        {true, "http://127.0.0.1:0", false},
        {true, "http://127.0.0.10:4567", false},
        {true, "https://cloud.attacker.example", false},
    };
    for (const auto& c : cases) {
        auto chosen = test_cloud_origin(c.automation, c.value);
        EXPECT_EQ(chosen.origin.has_value(), c.taken) << c.value << " automation=" << c.automation;
        EXPECT_EQ(chosen.warning.has_value(), !c.taken) << c.value;
        if (chosen.warning) {
            EXPECT_EQ(chosen.warning->find('\n'), std::string::npos);
        }
    }
    EXPECT_FALSE(test_cloud_origin(true, nullptr).warning);
    EXPECT_FALSE(test_cloud_origin(false, nullptr).warning);
}
