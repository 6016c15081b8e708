/*
 * Tests that a Responder answers once, whether by a call, by being dropped or after a move, using
 * a sink that collects the replies in a vector.
 */
#include "korvel/shell/invoke.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace korvel::shell;

TEST(Responder, AnswersExactlyOnce) {
    std::vector<Reply> replies;
    {
        // The inner block ends the responder's life before the count is taken, so an extra
        // rejection from its destructor would show.
        Responder r("cmd", [&](Reply reply) { replies.push_back(std::move(reply)); });
        r.resolve(Json{{"a", 1}});
        r.reject("late");
        r.resolve(2);
        EXPECT_TRUE(r.answered());
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].ok);
    EXPECT_EQ(replies[0].body, R"({"a":1})");
}

TEST(Responder, RejectsWhenDroppedUnanswered) {
    std::vector<Reply> replies;
    {
        Responder r("plugin:x|y", [&](Reply reply) { replies.push_back(std::move(reply)); });
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].body, "command plugin:x|y ended without an answer");
}

TEST(Responder, MovingHandsTheDutyOn) {
    std::vector<Reply> replies;
    Responder a("cmd", [&](Reply reply) { replies.push_back(std::move(reply)); });
    Responder b(std::move(a));
    // The moved-from responder counts as answered, so neither its reject below nor its destructor
    // reaches the sink.
    EXPECT_TRUE(a.answered());
    a.reject("from the moved-from one");
    EXPECT_TRUE(replies.empty());
    b.resolve(nullptr);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].body, "null");
}

TEST(Responder, InvalidUtf8IsReplacedRatherThanThrown) {
    std::vector<Reply> replies;
    Responder r("cmd", [&](Reply reply) { replies.push_back(std::move(reply)); });
    r.resolve(Json(std::string("a\xff")));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].ok);
    // The byte 0xFF cannot occur in UTF-8; it comes out as EF BF BD, the encoding of U+FFFD.
    EXPECT_EQ(replies[0].body, "\"a\xEF\xBF\xBD\"");
}
