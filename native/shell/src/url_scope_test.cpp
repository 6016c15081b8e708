/*
 * Checks the opener's address patterns and the matcher's backtracking.
 */
#include "korvel/shell/url_scope.hpp"

#include <gtest/gtest.h>

using namespace korvel::shell;

TEST(UrlScope, OpenerPatterns) {
    const std::vector<std::string> scope{"mailto:*", "tel:*", "http://*", "https://*"};
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/a?b", true},
        {"http://127.0.0.1:5173/", true},
        {"mailto:dev@example.com", true},
        {"tel:+123", true},
        {"file:///etc/passwd", false},
        {"korvelspace://auth", false},
        {"javascript:alert(1)", false},
        {"HTTPS://x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(url_in_scope(scope, c.url), c.allowed) << c.url;
}

TEST(UrlScope, GlobBacktracks) {
    // The b after the X is taken, then c is tried against Y, b and Z before it fits. In the next
    // line the text runs out with c still unmatched.
    EXPECT_TRUE(glob_match("a*b*c", "aXbYbZc"));
    EXPECT_FALSE(glob_match("a*b*c", "aXbYbZ"));
    EXPECT_TRUE(glob_match("?x", "yx"));
    EXPECT_TRUE(glob_match("*", ""));
}
