#include "run.hpp"

#include "korvel/shell/app.hpp"
#include "korvel/shell/config.hpp"
#include "korvel/shell/testing.hpp"
#include "pty_plugin.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace korvel;
using shell::Json;
using shell::Reply;
namespace fs = std::filesystem;

// The shell initialises plugins in registration order, and a second copy must be handed over
// by the single-instance plugin before any other plugin starts.
TEST(Assembly, RegistersTheTwelvePluginsInOrderThenTheSecretStore) {
    korvel::shell::Builder builder;
    korvel::host::assemble(builder);
    EXPECT_EQ(builder.plugin_names(), (std::vector<std::string>{"single-instance", "pty", "shell", "opener", "dialog",
                                                                "fs", "store", "notification", "deep-link",
                                                                "global-shortcut", "process", "updater", "secret"}));
    EXPECT_EQ(builder.managed_count(), 1u);
}

namespace {

// HOME, the XDG folders and the runtime folder inside a temporary folder while it lives.
class Profile {
public:
    Profile() {
        for (const auto& [name, dir] : kFolders) {
            fs::create_directories(temp_.path / dir);
            const char* before = std::getenv(name);
            saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            ::setenv(name, (temp_.path / dir).c_str(), 1);
        }
    }
    ~Profile() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }
    fs::path home() const { return temp_.path / "home"; }
    fs::path run() const { return temp_.path / "run"; }

private:
    static constexpr std::pair<const char*, const char*> kFolders[] = {{"HOME", "home"},
                                                                       {"XDG_DATA_HOME", "data"},
                                                                       {"XDG_CONFIG_HOME", "config"},
                                                                       {"XDG_CACHE_HOME", "cache"},
                                                                       {"XDG_RUNTIME_DIR", "run"}};
    testkit::TempDir temp_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace

// What the assembly installs is the real thing: every plugin that has commands answers a call
// of its own with what only it would say, the host's own commands and its managed state are in
// place, and the single-instance plugin holds the guard of this profile once prepared.
TEST(Assembly, EveryPartAnswersForItself) {
    Profile profile;
    std::ofstream(profile.home() / "present.txt") << "here";

    shell::Builder builder;
    host::assemble(builder);
    auto app = testkit::make_app(shell::generate_context());
    ASSERT_TRUE(builder.install(*app));
    for (const auto& plugin : app->plugins()) ASSERT_TRUE(plugin->prepare(*app)) << plugin->name();
    for (const auto& plugin : app->plugins()) ASSERT_TRUE(plugin->initialize(*app)) << plugin->name();

    struct Case {
        const char* command;
        Json args;
        std::function<void(const Reply&)> expect;
    };
    const std::string present = (profile.home() / "present.txt").string();
    const std::string absent = (profile.home() / "absent.txt").string();
    const Case cases[] = {
        {"plugin:pty|exitstatus",
         {{"pid", 999999}},
         [](const Reply& r) { EXPECT_EQ(r.body, terminal::kUnknownSession); }},
        {"plugin:opener|open_url",
         {{"url", "file:///etc/passwd"}},
         [](const Reply& r) { EXPECT_TRUE(r.body.starts_with("refused to open \"file:///etc/passwd\"")) << r.body; }},
        {"plugin:shell|open",
         {{"path", "file:///etc/passwd"}},
         [](const Reply& r) { EXPECT_TRUE(r.body.starts_with("refused to open \"file:///etc/passwd\"")) << r.body; }},
        // The secret plugin reads its arguments before it asks the credential store anything.
        {"plugin:secret|set",
         {{"token", 5}},
         [](const Reply& r) {
             EXPECT_EQ(r.body, "invalid args `token` for command `set`: invalid type: integer `5`, expected a string");
         }},
        // The dialog reads its arguments before it shows anything.
        {"plugin:dialog|message",
         {{"message", "hi"}, {"kind", 5}},
         [](const Reply& r) {
             EXPECT_EQ(r.body,
                       "invalid args `kind` for command `message`: invalid type: integer `5`, expected a string");
         }},
        {"plugin:fs|exists", {{"path", present}}, [](const Reply& r) { EXPECT_EQ(r.body, "true"); }},
        {"plugin:fs|exists", {{"path", absent}}, [](const Reply& r) { EXPECT_EQ(r.body, "false"); }},
        {"plugin:fs|exists",
         {{"path", "/etc/passwd"}},
         [](const Reply& r) { EXPECT_NE(r.body.find("is refused"), std::string::npos) << r.body; }},
        {"plugin:store|load", {{"path", "assembly.json"}}, [](const Reply& r) { EXPECT_EQ(r.body, "1"); }},
        {"plugin:store|get_store", {{"path", "assembly.json"}}, [](const Reply& r) { EXPECT_EQ(r.body, "1"); }},
        // The notification plugin reads its arguments before it asks the session bus anything.
        {"plugin:notification|notify",
         {{"title", 5}},
         [](const Reply& r) {
             EXPECT_EQ(r.body,
                       "invalid args `title` for command `notify`: invalid type: integer `5`, expected a string");
         }},
        {"plugin:deep-link|get_current", Json::object(), [](const Reply& r) { EXPECT_EQ(r.body, "null"); }},
        {"plugin:app|version", Json::object(), [](const Reply& r) { EXPECT_EQ(r.body, "\"0.3.3\""); }},
        {"run_git",
         {{"cwd", profile.home().string()}, {"args", {"--version"}}},
         [](const Reply& r) { EXPECT_NE(r.body.find("\"stdout\":\"git version "), std::string::npos) << r.body; }},
        // Reaches the managed VoiceState: without it the call would fail on the missing state.
        {"current_level", Json::object(), [](const Reply& r) { EXPECT_EQ(r.body, "0"); }},
    };
    for (const auto& c : cases) {
        auto reply = testkit::call(*app, c.command, c.args);
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump() + " -> " + reply.body);
        c.expect(reply);
    }

    // The dialog's page script backs the page's alert and confirm with native dialogs.
    const std::string dialog_script = app->plugin("dialog")->page_script();
    EXPECT_NE(dialog_script.find("window.confirm"), std::string::npos);
    EXPECT_NE(dialog_script.find("window.alert"), std::string::npos);
    // The notification plugin's page script backs the page's Notification.
    EXPECT_NE(app->plugin("notification")->page_script().find("window, \"Notification\""), std::string::npos);
    // The single-instance plugin holds this profile's guard: a second start would hand over.
    const std::string stem = "io.korvel.space-" + std::to_string(::geteuid());
    EXPECT_TRUE(fs::exists(profile.run() / (stem + ".lock")));
    EXPECT_TRUE(fs::exists(profile.run() / (stem + ".sock")));
}
