/*
 * Checks the bridge's text format in both directions, along with the depth limit that guards its
 * JSON. The parsing and reply tests call the functions directly with small literal messages. The
 * last test goes further: relay parses a message and dispatches it to an App with the core
 * plugins, and a deliver callback records the payloads that got through. It shows that refused
 * calls deliver nothing and that later calls still work.
 */
#include "bridge_message.hpp"

#include "core_plugins.hpp"
#include "korvel/shell/json_depth.hpp"
#include "korvel/shell/testing.hpp"

#include <glib.h>
#include <gtest/gtest.h>

using namespace korvel::shell;

namespace {

// Wraps inner in depth pairs of brackets: nested(2) is "[[1]]", two levels deep.
std::string nested(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// What the window does with one message from the page: parse it, then dispatch it.
Reply relay(App& app, const std::string& text, const std::string& secret) {
    // A refused message becomes a failed Reply and never reaches the app; otherwise the payload is
    // moved into the call, not copied.
    auto message = parse_bridge_message(text, secret);
    if (!message) return Reply{false, message.error().message};
    return korvel::testkit::call(app, message->command, std::move(message->payload));
}

}  // namespace

TEST(BridgeMessage, RefusesWithoutTheSecret) {
    const std::string secret = "s3cret";
    // Covers an empty text, a wrong secret of the same length, one that is a character short, one
    // that is a character long, and an empty first line.
    for (const char* text : {"", "wrong\ncmd\nj{}", "s3cre\ncmd\nj{}", "s3cret0\ncmd\nj{}", "\ncmd\nj{}"}) {
        auto parsed = parse_bridge_message(text, secret);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().message, "the call did not come from the application's page");
    }
    // Here both sides are empty and would compare equal, so only the explicit check for an empty
    // secret refuses the call.
    EXPECT_FALSE(parse_bridge_message("\ncmd\nj{}", ""));
}

TEST(BridgeMessage, ReadsJsonAndBytes) {
    auto json = parse_bridge_message("k\nplugin:pty|write\nj{\"id\":1,\"data\":\"ls\\n\"}", "k");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->command, "plugin:pty|write");
    // The message holds a backslash and an n, which JSON parsing turns into a real newline.
    EXPECT_EQ(std::get<Json>(json->payload)["data"], "ls\n");

    auto bytes = parse_bridge_message("k\nplugin:fs|write_file\nbAAEC/w==", "k");
    ASSERT_TRUE(bytes);
    // "AAEC" decodes to 0, 1, 2, and "/w==" to the single byte 255.
    EXPECT_EQ(std::get<Bytes>(bytes->payload).data, (std::vector<std::uint8_t>{0, 1, 2, 255}));

    // The three ways to be malformed after a correct secret: broken JSON, no second newline, and
    // an unknown kind letter.
    EXPECT_FALSE(parse_bridge_message("k\ncmd\nj{oops", "k"));
    EXPECT_FALSE(parse_bridge_message("k\ncmd", "k"));
    EXPECT_FALSE(parse_bridge_message("k\ncmd\nx{}", "k"));
}

TEST(BridgeMessage, SecretsDifferEachStart) {
    auto a = make_bridge_secret();
    // Each of the 32 bytes becomes two hex digits.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, make_bridge_secret());
}

TEST(BridgeMessage, RepliesCarryTheirKind) {
    EXPECT_EQ(encode_reply(Reply{true, "[1,2]"}), "o[1,2]");
    EXPECT_EQ(encode_reply(Reply{false, "Command x not found"}), "eCommand x not found");
    // The literal is split because "ab" would otherwise be read as more digits of the \xff escape,
    // and the explicit length of 4 keeps the NUL at its start. The bytes 00 ff 61 62 encode to
    // "AP9hYg==".
    EXPECT_EQ(encode_reply(Reply{true,
                                 std::string("\x00\xff"
                                             "ab",
                                             4),
                                 true}),
              "bAP9hYg==");
    EXPECT_EQ(encode_reply(Reply{true, "", true}), "b");
    // A failure is a message whatever it carried.
    EXPECT_EQ(encode_reply(Reply{false, "EOF", true}), "eEOF");
}

TEST(BridgeMessage, CarriedAnswersSurviveAsPlainText) {
    struct Case {
        Reply reply;
        std::string carried;
    };
    // The mark stands in a literal of its own wherever a "b" or "e" follows, since both are hex
    // digits and would extend the escape. The length 17 takes in the NUL and the "b" after it. In
    // the last case \xC3 opens a two-byte character that "(" cannot complete, so it alone is
    // replaced and the "(" stays.
    const Case cases[] = {
        {Reply{true, "{\"a\":\"\u00e9\"}"}, "\x1eo{\"a\":\"\u00e9\"}"},
        {Reply{true, std::string("\x00\xff", 2), true},
         "\x1e"
         "bAP8="},
        // A NUL would end the text the engine takes; invalid UTF-8 would lose all of it.
        {Reply{false, std::string("no such file: a\0b", 17)},
         "\x1e"
         "eno such file: a\xEF\xBF\xBD"
         "b"},
        {Reply{false, "bad name: \xC3("},
         "\x1e"
         "ebad name: \xEF\xBF\xBD("},
    };
    for (const auto& c : cases) {
        std::string carried = carried_answer(c.reply);
        EXPECT_EQ(carried, c.carried);
        EXPECT_TRUE(g_utf8_validate(carried.data(), static_cast<gssize>(carried.size()), nullptr));
    }
    // The parts of a long answer: "q" while more follow, "o" before the last, carried alike.
    EXPECT_EQ(carried_part("[1,2]", false), "\x1eq[1,2]");
    EXPECT_EQ(carried_part("[\"\u00e9\"]", true), "\x1eo[\"\u00e9\"]");
    EXPECT_EQ(carried_part("[\"\xC3(\"]", true), "\x1eo[\"\xEF\xBF\xBD(\"]");
}

TEST(JsonDepth, CountsBracketsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool deeper;
    };
    // In the object cases the brackets open to depth 4 at the innermost list, which is deeper than
    // 3 but not than 4. An escaped quote does not end a string, while the quote after an escaped
    // backslash does, so the brackets behind it count and reach 3. Unmatched closing brackets do
    // not push the depth below zero: the single "[" at the end still counts as one level.
    const Case cases[] = {
        {"", 0, false},
        {"7", 0, false},
        {"[]", 0, true},
        {"[]", 1, false},
        {R"({"a":[1,{"b":[]}],"c":{}})", 3, true},
        {R"({"a":[1,{"b":[]}],"c":{}})", 4, false},
        {R"(["[[[[{{{{"])", 1, false},
        {R"(["quote \" [[[[ still text"])", 1, false},
        {R"(["backslash \\", [[1]]])", 2, true},
        {"]]]][", 0, true},
        {nested(512), 512, false},
        {nested(513), 512, true},
        {nested(100000), 512, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json_nests_deeper_than(c.text, c.limit), c.deeper) << c.text.substr(0, 60) << " limit " << c.limit;
}

// Copying or writing a value nested this deep overflows the stack; the bridge must refuse it
// as text, and the host must answer the next call.
TEST(BridgeMessage, RefusesArgumentsNestedDeeperThanTheLimit) {
    const std::string secret = "k";
    auto app = korvel::testkit::make_app(korvel::testkit::context_allowing({"event|emit", "store|set"}));
    for (auto& plugin : make_core_plugins(app->config())) app->add_plugin(std::move(plugin));
    std::vector<std::string> delivered;
    app->events().set_deliver([&](const std::string&, const std::string& payload) { delivered.push_back(payload); });
    app->events().listen("deep", 1);

    // The payload sits inside the arguments object, which adds one level: nested(511) makes 512
    // and passes, nested(512) makes 513 and is refused.
    auto emit = [&](const std::string& payload) {
        return relay(*app, secret + "\nplugin:event|emit\nj{\"event\":\"deep\",\"payload\":" + payload + "}", secret);
    };
    const std::string refused_emit = "the arguments of plugin:event|emit nest deeper than 512 levels";
    struct Case {
        std::string what;
        Reply reply;
        Reply expected;
    };
    // The calls run while this table is being filled, from top to bottom, so the delivered
    // payloads follow the order of the accepted cases.
    const Case cases[] = {
        {"100,000 levels", emit(nested(100000)), {false, refused_emit}},
        {"one level past the limit", emit(nested(512)), {false, refused_emit}},
        {"at the limit", emit(nested(511)), {true, "null"}},
        {"brackets inside a string", emit("\"" + std::string(100000, '[') + "\""), {true, "null"}},
        {"a store value of 1,000,000 levels",
         relay(*app, secret + "\nplugin:store|set\nj{\"rid\":1,\"key\":\"k\",\"value\":" + nested(1000000) + "}",
               secret),
         {false, "the arguments of plugin:store|set nest deeper than 512 levels"}},
        {"a plain call afterwards", emit("2"), {true, "null"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reply.ok, c.expected.ok) << c.what;
        EXPECT_EQ(c.reply.body, c.expected.body) << c.what;
    }
    // Only the accepted calls reached the page, whole.
    ASSERT_EQ(delivered.size(), 3u);
    // Comparing the full text proves that the deepest accepted value went through parsing,
    // dispatch and writing unchanged.
    EXPECT_EQ(delivered[0], nested(511));
    EXPECT_EQ(delivered[1], "\"" + std::string(100000, '[') + "\"");
    EXPECT_EQ(delivered[2], "2");
}
