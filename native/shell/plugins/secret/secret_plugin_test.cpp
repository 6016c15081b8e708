// Runs under tests/keyring/with-keyring.sh: a private bus with an unlocked gnome-keyring.
#include "secret_plugin.hpp"

#include "korvel/shell/app.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace korvel;
using shell::Json;
using shell::Reply;
namespace fs = std::filesystem;

namespace {

// Builds a fresh app whose context allows the three secret commands. The entry itself lives in the
// keyring and outlasts the app, so each test has to set or clear it before checking.
std::unique_ptr<shell::App> secret_app() {
    auto app = testkit::make_app(testkit::context_allowing({"secret|get", "secret|set", "secret|delete"}));
    app->add_plugin(secret::make_secret_plugin());
    return app;
}

// The body is JSON text, so a missing entry reads as null and a token comes back with its quotes.
Reply get(shell::App& app) { return testkit::call(app, "plugin:secret|get"); }

Reply set(shell::App& app, Json args) { return testkit::call(app, "plugin:secret|set", std::move(args)); }

// Every keyring file of the private keyring, as bytes.
std::string keyring_files() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string all;
    // An unset variable or a missing folder gives an empty string, which the caller must tell
    // apart from files that lack the token.
    if (!data || !fs::exists(fs::path(data) / "keyrings")) return all;
    for (const auto& entry : fs::directory_iterator(fs::path(data) / "keyrings")) {
        std::ifstream in(entry.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

}  // namespace

TEST(SecretPlugin, StoresReplacesAndDeletesTheOneEntry) {
    auto app = secret_app();
    // Clears what an earlier run may have left, so that the first read finds no entry.
    ASSERT_TRUE(testkit::call(*app, "plugin:secret|delete").ok);
    EXPECT_EQ(get(*app).body, "null");

    auto stored = set(*app, {{"token", "tok-first-0123456789"}});
    ASSERT_TRUE(stored.ok) << stored.body;
    EXPECT_EQ(get(*app).body, "\"tok-first-0123456789\"");

    ASSERT_TRUE(set(*app, {{"token", "tok-second-9876543210"}}).ok);
    EXPECT_EQ(get(*app).body, "\"tok-second-9876543210\"");

    ASSERT_TRUE(testkit::call(*app, "plugin:secret|delete").ok);
    EXPECT_EQ(get(*app).body, "null");
    // Deleting what is not there is no error.
    EXPECT_TRUE(testkit::call(*app, "plugin:secret|delete").ok);
}

// The keyring is unlocked with a password, so its file on disk is encrypted: the token never
// lies there in the clear.
TEST(SecretPlugin, TheKeyringFileNeverHoldsTheTokenInTheClear) {
    auto app = secret_app();
    const std::string token = "tok-clear-check-5f1e2d3c4b5a";
    ASSERT_TRUE(set(*app, {{"token", token}}).ok);
    const std::string files = keyring_files();
    // Without this check the search below would pass on an empty string and prove nothing.
    EXPECT_FALSE(files.empty()) << "the keyring wrote no file";
    EXPECT_EQ(files.find(token), std::string::npos);
    ASSERT_TRUE(testkit::call(*app, "plugin:secret|delete").ok);
}

TEST(SecretPlugin, RefusesWhatIsNotATokenWithoutTouchingTheEntry) {
    auto app = secret_app();
    // A known entry goes in first, so that the read after the loop can show that no refused set
    // replaced or removed it.
    ASSERT_TRUE(set(*app, {{"token", "tok-kept-0000"}}).ok);
    struct Case {
        Json args;
        const char* message;
    };
    // One case per way to fail: the key is absent, the string is empty, the value is a number.
    const Case cases[] = {
        {Json::object(), "command set missing required key token"},
        {{{"token", ""}}, "The sign-in token to store is empty."},
        {{{"token", 7}}, "invalid args `token` for command `set`: invalid type: integer `7`, expected a string"},
    };
    for (const auto& c : cases) {
        auto reply = set(*app, c.args);
        EXPECT_FALSE(reply.ok) << c.args.dump();
        EXPECT_EQ(reply.body, c.message);
    }
    EXPECT_EQ(get(*app).body, "\"tok-kept-0000\"");
    ASSERT_TRUE(testkit::call(*app, "plugin:secret|delete").ok);
}
