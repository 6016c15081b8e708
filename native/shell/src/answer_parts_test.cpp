/*
 * Fetches whole answers part by part and compares both the text of the parts and the elements they
 * join to with the original array. A table pins down where cuts may fall, a generated list checks
 * the size of real parts, and the last test interleaves two answers to show that each keeps its
 * own place.
 */
#include "answer_parts.hpp"

#include "korvel/shell/invoke.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace korvel::shell {
namespace {

// Every part of an answer, fetched as the page fetches them.
std::vector<std::string> fetch_all(PartedAnswers& parted, std::uint64_t id, std::size_t part_bytes) {
    std::vector<std::string> parts;
    for (;;) {
        auto part = parted.take(id, part_bytes);
        if (!part) {
            // ADD_FAILURE records the failure but does not leave the function, so the return is
            // what stops the endless loop.
            ADD_FAILURE() << "the answer ended without a last part";
            return parts;
        }
        parts.push_back(part->text);
        if (part->last) return parts;
    }
}

// Parses each part by itself, so a cut inside an element or a string would show up here even if
// the pieces put together still gave the original text.
Json joined(const std::vector<std::string>& parts) {
    Json all = Json::array();
    for (const auto& part : parts)
        for (auto& element : Json::parse(part)) all.push_back(element);
    return all;
}

TEST(AnswerParts, CutsAnArrayOnlyBetweenItsOwnElements) {
    struct Case {
        std::string what;
        std::string text;
        std::size_t part_bytes;
        std::vector<std::string> parts;
    };
    // In the nested case, the commas at depth 2 are passed over and the first cut falls 7 bytes
    // on, after the inner "]". With 0 part bytes, every comma between elements cuts. A blank after
    // a comma goes to the next part, hence "[ 2]".
    const Case cases[] = {
        {"numbers", "[1,2,3,4,5,6,7]", 3, {"[1,2]", "[3,4]", "[5,6]", "[7]"}},
        {"shortest parts", "[1,2,3]", 0, {"[1]", "[2]", "[3]"}},
        {"commas inside elements stay",
         R"([[1,2,3],{"a":1,"b":[4,5]},"x,y",[6]])",
         4,
         {"[[1,2,3]]", R"([{"a":1,"b":[4,5]}])", R"(["x,y"])", "[[6]]"}},
        {"escaped quotes and brackets in strings", R"(["a\",]","b\\",1])", 2, {R"(["a\",]"])", R"(["b\\"])", "[1]"}},
        {"blanks around", " [1, 2]\n", 1, {"[1]", "[ 2]"}},
        {"one part", "[1,2,3]", 100, {"[1,2,3]"}},
        {"empty array", "[]", 0, {"[]"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(is_json_array_text(c.text)) << c.what;
        PartedAnswers parted;
        // A fresh PartedAnswers starts at id 1. The escape "\x1e" ends before the "p", which is no
        // hex digit.
        EXPECT_EQ(parted.keep(c.text), "\x1ep1") << c.what;
        const auto parts = fetch_all(parted, 1, c.part_bytes);
        EXPECT_EQ(parts, c.parts) << c.what;
        EXPECT_EQ(joined(parts), Json::parse(c.text)) << c.what;
        EXPECT_EQ(parted.waiting(), 0u) << c.what;  // forgotten with its last part
    }
}

TEST(AnswerParts, OnlyArraysTravelInParts) {
    // The quoted "[1,2]" starts with a quote, not a bracket, and "[1] 2" ends in a digit.
    for (const char* text : {R"({"a":[1,2,3]})", R"("[1,2]")", "[1,2,3", "1", "", "  ", "[1] 2"})
        EXPECT_FALSE(is_json_array_text(text)) << text;
    EXPECT_TRUE(is_json_array_text("[1,2]"));
    EXPECT_TRUE(is_json_array_text(" [ ] \n"));
}

TEST(AnswerParts, ALongListOfFloatsComesBackWhole) {
    std::string text = "[";
    Json expected = Json::array();
    // Quarters are exact in binary floating point, so the parsed numbers can be compared for
    // equality. The text comes to about 2.9 million bytes, enough for several parts.
    for (int i = 0; i < 300000; ++i) {
        if (i) text += ',';
        text += std::to_string(i) + ".25";
        expected.push_back(i + 0.25);
    }
    text += ']';
    PartedAnswers parted;
    (void)parted.keep(text);
    const auto parts = fetch_all(parted, 1, kAnswerPartBytes);
    ASSERT_GT(parts.size(), 1u);
    // A part runs past the limit by less than one element, here at most 9 bytes and a comma, plus
    // the two brackets around it.
    for (const auto& part : parts) EXPECT_LT(part.size(), kAnswerPartBytes + 64);
    EXPECT_EQ(joined(parts), expected);
}

TEST(AnswerParts, AnswersAreFetchedSideBySideAndForgottenWithThePage) {
    PartedAnswers parted;
    EXPECT_EQ(parted.keep("[1,2]"), "\x1ep1");
    EXPECT_EQ(parted.keep("[3,4,5]"), "\x1ep2");
    EXPECT_EQ(parted.take(1, 0)->text, "[1]");
    EXPECT_EQ(parted.take(2, 0)->text, "[3]");
    const auto last = parted.take(1, 0);
    EXPECT_EQ(last->text, "[2]");
    EXPECT_TRUE(last->last);
    EXPECT_EQ(parted.take(1, 0), std::nullopt);  // all taken
    EXPECT_EQ(parted.take(7, 0), std::nullopt);
    // Answer 2 still holds 4 and 5; answer 1 went with its last part.
    EXPECT_EQ(parted.waiting(), 1u);
    parted.clear();  // the page went
    EXPECT_EQ(parted.take(2, 0), std::nullopt);
    EXPECT_EQ(parted.keep("[6]"), "\x1ep3");  // ids are not reused
}

}  // namespace
}  // namespace korvel::shell
