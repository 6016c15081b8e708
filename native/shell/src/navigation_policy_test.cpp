/*
 * Runs the navigation rules over tables of addresses, one table per test, without a window or a
 * web engine. Beside plain matches the tables hold near misses, such as hosts and ports that
 * merely begin like the right ones.
 */
#include "navigation_policy.hpp"

#include "korvel/shell/invoke.hpp"

#include <gtest/gtest.h>

using namespace korvel::shell;

TEST(NavigationPolicy, OriginsMatchExactly) {
    struct Case {
        const char* url;
        const char* origin;
        bool same;
    };
    const Case cases[] = {
        {"korvelapp://localhost/", "korvelapp://localhost", true},
        {"korvelapp://localhost/index.html?x=1#y", "korvelapp://localhost", true},
        {"korvelapp://localhost", "korvelapp://localhost", true},
        {"KORVELAPP://LocalHost/a", "korvelapp://localhost", true},
        {"korvelapp://localhost.evil/", "korvelapp://localhost", false},
        {"korvelapp://localhost:8080/", "korvelapp://localhost", false},
        {"korvelapp://evil/korvelapp://localhost/", "korvelapp://localhost", false},
        {"blob:korvelapp://localhost/0b1c", "korvelapp://localhost", false},
        {"http://localhost/", "korvelapp://localhost", false},
        {"http://localhost:1420/src/main.tsx", "http://localhost:1420", true},
        {"http://localhost:14200/", "http://localhost:1420", false},
        {"http://localhost/", "http://localhost:80", true},
        {"about:blank", "korvelapp://localhost", false},
        {"", "korvelapp://localhost", false},
        {"korvelapp:///", "korvelapp://localhost", false},
    };
    // EXPECT lets the loop go on after a failed row, and the streamed address tells which row it
    // was.
    for (const auto& c : cases) EXPECT_EQ(same_origin(c.url, c.origin), c.same) << c.url << " vs " << c.origin;
}

TEST(NavigationPolicy, DecidesEveryNavigation) {
    const std::string app = "korvelapp://localhost";
    struct Case {
        const char* url;
        Navigation decision;
    };
    const Case cases[] = {
        {"korvelapp://localhost/index.html", Navigation::Proceed},
        // Frames show web pages; the top frame's loads of them stop at the content rules.
        {"http://127.0.0.1:5173/", Navigation::Proceed},
        {"https://example.com/a", Navigation::Proceed},
        {"data:text/html,<p>x</p>", Navigation::Proceed},
        {"blob:http://127.0.0.1:5173/0b1c", Navigation::Proceed},
        {"mailto:dev@example.com", Navigation::HandOutside},
        {"TEL:+123", Navigation::HandOutside},
        {"about:blank", Navigation::Refuse},
        {"about:srcdoc", Navigation::Refuse},
        {"korvelapp://localhost.evil/", Navigation::Refuse},
        {"korvelapp://other/", Navigation::Refuse},
        {"file:///etc/passwd", Navigation::Refuse},
        {"korvelspace://auth?token=t", Navigation::Refuse},
        {"javascript:alert(1)", Navigation::Refuse},
        {"", Navigation::Refuse},
        {"no scheme at all", Navigation::Refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.url, app), c.decision) << c.url;
}

TEST(NavigationPolicy, TopFrameRulesBlockAllButTheApplication) {
    struct Case {
        const char* origin;
        const char* pattern;
    };
    // The first origin holds nothing to escape and gains just the "^" and the closing slash. In
    // the second, each of the three dots gets a backslash, written doubled in the C++ literal.
    const Case cases[] = {
        {"korvelapp://localhost", "^korvelapp://localhost/"},
        {"http://127.0.0.1:1420", "^http://127\\.0\\.0\\.1:1420/"},
    };
    for (const auto& c : cases) {
        auto rules = Json::parse(top_frame_rules(c.origin));
        // Ends the test on a wrong count, as both rules are read by index below.
        ASSERT_EQ(rules.size(), 2u);
        for (const auto& rule : rules) {
            EXPECT_EQ(rule["trigger"]["resource-type"], Json::array({"document"}));
            EXPECT_EQ(rule["trigger"]["load-context"], Json::array({"top-frame"}));
        }
        // The position is part of the check: the block must come first for the second rule to lift
        // it.
        EXPECT_EQ(rules[0]["trigger"]["url-filter"], ".*");
        EXPECT_EQ(rules[0]["action"]["type"], "block");
        EXPECT_EQ(rules[1]["trigger"]["url-filter"], c.pattern);
        EXPECT_EQ(rules[1]["action"]["type"], "ignore-previous-rules");
    }
}

// A preview window has no application origin: the asset scheme is as foreign to it as a file.
TEST(NavigationPolicy, PreviewFramesNeverReachTheApplication) {
    struct Case {
        const char* url;
        Navigation decision;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8000/", Navigation::Proceed},
        {"https://example.com/a", Navigation::Proceed},
        {"data:text/html,<p>x</p>", Navigation::Proceed},
        {"mailto:dev@example.com", Navigation::HandOutside},
        {"korvelapp://localhost/index.html", Navigation::Refuse},
        {"KORVELAPP://localhost/", Navigation::Refuse},
        {"file:///etc/passwd", Navigation::Refuse},
        {"about:blank", Navigation::Refuse},
        {"javascript:alert(1)", Navigation::Refuse},
        {"", Navigation::Refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(decide_preview_navigation(c.url), c.decision) << c.url;
}

TEST(NavigationPolicy, PreviewWindowsShowOnlyWebAddresses) {
    struct Case {
        const char* url;
        const char* reason;  // nullptr: admitted
    };
    const Case cases[] = {
        {"http://127.0.0.1:8000/", nullptr},
        {"https://cloud.korvel.space", nullptr},
        {"HTTP://Example.org/docs?q=a%20b#top", nullptr},
        {"file:///", "it shows only http and https addresses"},
        {"file:///etc/passwd", "it shows only http and https addresses"},
        {"korvelapp://localhost/index.html", "it shows only http and https addresses"},
        {"javascript:alert(1)", "it shows only http and https addresses"},
        {"data:text/html,<p>x</p>", "it shows only http and https addresses"},
        {"about:blank", "it shows only http and https addresses"},
        {"mailto:dev@example.com", "it shows only http and https addresses"},
        {"example.org", "it shows only http and https addresses"},
        {"", "it shows only http and https addresses"},
        {"http://", "a web address names a host"},
        {"https:///path", "a web address names a host"},
        {"http://exa mple.org/", "an address holds no blank or control character"},
        {"http://example.org/\n", "an address holds no blank or control character"},
    };
    for (const auto& c : cases) {
        auto refusal = refusal_to_preview(c.url);
        if (!c.reason) {
            EXPECT_FALSE(refusal) << c.url << ": " << refusal.value_or("");
            continue;
        }
        // The optional is dereferenced from here on, so a missing refusal must end the test.
        ASSERT_TRUE(refusal) << c.url;
        // rfind from position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(refusal->rfind("refused to show \"", 0), 0u) << *refusal;
        EXPECT_NE(refusal->find(c.reason), std::string::npos) << c.url << ": " << *refusal;
    }
}

// The line goes into the host's log, one line for one download.
TEST(NavigationPolicy, DownloadRefusalNamesTheAddressOnOneLine) {
    struct Case {
        std::string url;
        std::string shown;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8000/attachment?name=.bash_profile",
         "\"http://127.0.0.1:8000/attachment?name=.bash_profile\""},
        {"http://h/a\nb\rc\x7f", "\"http://h/a?b?c?\""},
        {"", "\"\""},
        {"http://h/" + std::string(300, 'x'), "\"http://h/" + std::string(191, 'x') + "...\""},
    };
    for (const auto& c : cases) {
        const std::string line = download_refusal(c.url);
        EXPECT_EQ(line, "refused to save the download of " + c.shown +
                            ": the application saves no file that a web page sends, and nothing was written");
        EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos);
    }
}
