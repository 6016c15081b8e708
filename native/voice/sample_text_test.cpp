/*
 * Checks the JSON text of floats in two ways: chosen values against their exact text, and random
 * bit patterns by reading the text back. The single-value and the array function each format
 * numbers with their own code, so both are exercised.
 */
#include "sample_text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace korvel::voice {
namespace {

TEST(SampleText, ShortestFormThatReadsBackAsTheSameFloat) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {0.1f, "0.1"},  // a double would print 0.10000000149011612
        {-0.25f, "-0.25"},
        {1e-7f, "1e-07"},
        {3.4028235e38f, "3.4028235e+38"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(float_json(c.value), c.text);
    EXPECT_EQ(float_array_json(std::vector<float>{}), "[]");
    // The null in the middle shows that a non-finite value keeps its place and its commas.
    EXPECT_EQ(float_array_json(std::vector<float>{0.5f, std::numeric_limits<float>::quiet_NaN(), -1.0f}),
              "[0.5,null,-1]");
}

TEST(SampleText, EveryValueReadsBackExactly) {
    std::mt19937 random(11);
    std::vector<float> values(20000);
    for (auto& v : values) {
        // Raw bits reach every exponent, tiny and huge; about 1 in 256 patterns is an infinity or
        // NaN, some 78 of the 20,000.
        std::uint32_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
    }
    const std::string text = float_array_json(values);
    // Valid JSON as a whole...
    ASSERT_EQ(nlohmann::json::parse(text).size(), values.size());
    // ...and each number read as a float gives back the same bits.
    std::size_t at = 1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // In "[0.5,null]" the first token runs from 1 to 4 and the next starts at 5; the closing
        // bracket ends the last one.
        const std::size_t end = text.find_first_of(",]", at);
        const std::string_view token(text.data() + at, end - at);
        at = end + 1;
        if (!std::isfinite(values[i])) {
            EXPECT_EQ(token, "null");
            continue;
        }
        float back = 0.0f;
        std::from_chars(token.data(), token.data() + token.size(), back);
        // Compares bits because == would take -0 for 0.
        EXPECT_EQ(std::memcmp(&back, &values[i], sizeof back), 0) << token;
    }
}

}  // namespace
}  // namespace korvel::voice
