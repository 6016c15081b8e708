#include "korvel/shell/utf8.hpp"

#include <gtest/gtest.h>

using korvel::shell::decode_utf8_lossy;

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
    const std::string R = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + R + "b"},
        {"\xE2\x82", R},  // a cut-off sequence is one replacement
        {"\xF0\x9F\x98"
         "x",
         R + "x"},
        {"\xC0\x80", R + R},                  // overlong: neither byte can start anything
        {"\xED\xA0\x80", R + R + R},          // a surrogate is not text
        {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\x80\x80", R + R},
        {"\xE2\x28\xA1", R + "(" + R},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_utf8_lossy(bytes), text) << bytes;
}
