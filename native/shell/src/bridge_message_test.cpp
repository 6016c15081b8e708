#include "bridge_message.hpp"

#include <gtest/gtest.h>

using namespace korvel::shell;

TEST(BridgeMessage, RefusesWithoutTheSecret) {
    const std::string secret = "s3cret";
    for (const char* text : {"", "wrong\ncmd\nj{}", "s3cre\ncmd\nj{}", "s3cret0\ncmd\nj{}", "\ncmd\nj{}"}) {
        auto parsed = parse_bridge_message(text, secret);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().message, "the call did not come from the application's page");
    }
    EXPECT_FALSE(parse_bridge_message("\ncmd\nj{}", ""));
}

TEST(BridgeMessage, ReadsJsonAndBytes) {
    auto json = parse_bridge_message("k\nplugin:pty|write\nj{\"id\":1,\"data\":\"ls\\n\"}", "k");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->command, "plugin:pty|write");
    EXPECT_EQ(std::get<Json>(json->payload)["data"], "ls\n");

    auto bytes = parse_bridge_message("k\nplugin:fs|write_file\nbAAEC/w==", "k");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::get<Bytes>(bytes->payload).data, (std::vector<std::uint8_t>{0, 1, 2, 255}));

    EXPECT_FALSE(parse_bridge_message("k\ncmd\nj{oops", "k"));
    EXPECT_FALSE(parse_bridge_message("k\ncmd", "k"));
    EXPECT_FALSE(parse_bridge_message("k\ncmd\nx{}", "k"));
}

TEST(BridgeMessage, SecretsDifferEachStart) {
    auto a = make_bridge_secret();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, make_bridge_secret());
}

TEST(BridgeMessage, RepliesCarryTheirKind) {
    EXPECT_EQ(encode_reply(Reply{true, "[1,2]"}), "o[1,2]");
    EXPECT_EQ(encode_reply(Reply{false, "Command x not found"}), "eCommand x not found");
}
