/*
 * Runs the notification plugin end to end against a private session bus and a fake server process
 * that logs what it receives. A test sets up the bus first, then the server, then the app, and
 * compares the replies to page commands with the log. The order matters, because the server is
 * told the bus's address and the app finds the bus through the environment. Further tests take
 * away the server, the bus or the server's answers and expect a refusal; the last one checks the
 * markup escaping alone.
 */
#include "notification_plugin.hpp"

#include "desktop_notifications.hpp"
#include "korvel/shell/app.hpp"
#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/testing.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace korvel;
using shell::GErrorPtr;
using shell::GObjectPtr;
using shell::Json;
using shell::Reply;
using testkit::call_in_loop;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<shell::App> notification_app() {
    // The context names each command the tests invoke; a test for a new command needs its entry
    // here as well.
    auto app = testkit::make_app(testkit::context_allowing(
        {"notification|is_permission_granted", "notification|request_permission", "notification|notify"}));
    app->add_plugin(notification::make_notification_plugin());
    return app;
}

// A private session bus of the test's own (a dbus-daemon), named by DBUS_SESSION_BUS_ADDRESS
// while it lives. Taking it down waits until the process's connection to it is gone, so the
// next test never meets this one's bus.
class PrivateBus {
public:
    // Bringing the bus up also sets DBUS_SESSION_BUS_ADDRESS in this process, which is how the app
    // under test comes to use it.
    PrivateBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_.get()); }
    ~PrivateBus() { g_test_dbus_down(bus_.get()); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    std::string address() const { return g_test_dbus_get_bus_address(bus_.get()); }

private:
    GObjectPtr<GTestDBus> bus_;
};

// The fake notification server of tests/fake-notifications on the given bus, with its log.
class FakeServer {
public:
    // A mute server still takes the name and says "ready", so this constructor returns normally,
    // but it never answers a call.
    FakeServer(const PrivateBus& bus, bool mute = false) : log_(temp_.path / "notify.jsonl") {
        GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
        // Sets the variable for the child process only; this process keeps its own environment.
        g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
        GError* error = nullptr;
        std::vector<const char*> argv{KORVEL_FAKE_NOTIFICATIONS, "--log", log_.c_str()};
        if (mute) argv.push_back("--mute");
        argv.push_back(nullptr);
        process_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
        GErrorPtr owned(error);
        // The exception copies the message while `owned` still holds the error, which is freed as
        // the scope unwinds.
        if (!process_) throw std::runtime_error(error->message);
        // It says "ready" once it holds the name; it ends at once when it cannot.
        GObjectPtr<GDataInputStream> out(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
        // Blocks until the child writes a line or closes its output. This keeps a test from asking
        // before the name is taken; a child that ends early gives a null line and so an exception.
        shell::GCharPtr line(g_data_input_stream_read_line(out.get(), nullptr, nullptr, nullptr));
        if (!line || std::string(line.get()) != "ready") throw std::runtime_error("the fake server did not start");
    }
    ~FakeServer() {
        // The wait after the kill makes sure the process is gone before the members, and with them
        // the log's directory, are destroyed.
        g_subprocess_force_exit(process_.get());
        g_subprocess_wait(process_.get(), nullptr, nullptr);
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Reads the log afresh each time, one JSON value per line. A log that does not exist yet
    // cannot be opened and yields an empty list.
    std::vector<Json> calls() const {
        std::vector<Json> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
        return lines;
    }

private:
    // Must stay declared before log_, whose initialiser reads temp_.path: members are initialised
    // in the order of declaration.
    testkit::TempDir temp_;
    fs::path log_;
    GObjectPtr<GSubprocess> process_;
};

// DBUS_SESSION_BUS_ADDRESS set to `value` while it lives.
class BusAddress {
public:
    explicit BusAddress(const std::string& value) {
        // The value is copied because the pointer from getenv may not survive the setenv below. A
        // variable that was not set leaves before_ empty, and the destructor then unsets it
        // instead of leaving an empty one.
        if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) before_ = before;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", value.c_str(), 1);
    }
    ~BusAddress() {
        if (before_) ::setenv("DBUS_SESSION_BUS_ADDRESS", before_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::optional<std::string> before_;
};

}  // namespace

// The server is declared after the bus and is therefore stopped first, while its bus still runs.
// The other tests keep the same order.
TEST(NotificationPermission, IsGrantedWhileAServerAnswers) {
    PrivateBus bus;
    FakeServer server(bus);
    auto app = notification_app();
    const Reply granted = call_in_loop(*app, "plugin:notification|is_permission_granted");
    ASSERT_TRUE(granted.ok) << granted.body;
    EXPECT_EQ(granted.body, "true");
    const Reply requested = call_in_loop(*app, "plugin:notification|request_permission");
    ASSERT_TRUE(requested.ok) << requested.body;
    EXPECT_EQ(requested.body, "\"granted\"");
    EXPECT_TRUE(server.calls().empty()) << "asking for permission shows nothing";
}

TEST(Notify, SendsOneNotifyCallPerNotification) {
    PrivateBus bus;
    FakeServer server(bus);
    auto app = notification_app();
    struct Case {
        Json args;
        Json summary;
        Json body;
        Json hints;
    };
    // The cases cover a sound given, left out and passed as null; the last two both have to give
    // empty hints. A title alone has to arrive with an empty body.
    const Case cases[] = {
        {{{"title", "A terminal needs your input"}, {"body", "Work"}, {"sound", "message-new-instant"}},
         "A terminal needs your input",
         "Work",
         {{"sound-name", "message-new-instant"}}},
        {{{"title", "Claude finished"}, {"body", "Work"}}, "Claude finished", "Work", Json::object()},
        {{{"title", "Mail from claude-1"}, {"body", "First line"}, {"sound", nullptr}},
         "Mail from claude-1",
         "First line",
         Json::object()},
        {{{"title", "T"}}, "T", "", Json::object()},
        // The body is read as markup by servers; the title is not.
        {{{"title", "<b>x</b> & co"}, {"body", "<b>x</b> & <i>y</i> > z"}},
         "<b>x</b> & co",
         "&lt;b&gt;x&lt;/b&gt; &amp; &lt;i&gt;y&lt;/i&gt; &gt; z",
         Json::object()},
        {{{"title", "Grüße ✓"}, {"body", "naïve — ok"}}, "Grüße ✓", "naïve — ok", Json::object()},
    };
    for (const auto& c : cases) {
        // One server serves all cases and its log only grows, so each case counts from here: the
        // third starts at 2 calls and must end at 3.
        const auto before = server.calls().size();
        const Reply reply = call_in_loop(*app, "plugin:notification|notify", c.args);
        ASSERT_TRUE(reply.ok) << c.args.dump() << ": " << reply.body;
        EXPECT_EQ(reply.body, "null");
        const auto calls = server.calls();
        ASSERT_EQ(calls.size(), before + 1) << c.args.dump();
        // Whole objects are compared, so an extra or missing field fails as well. In the
        // freedesktop interface a replaces_id of 0 replaces no earlier notification, and an
        // expire_timeout of -1 leaves the duration to the server.
        EXPECT_EQ(calls.back(), (Json{{"app_name", "Korvel"},
                                      {"replaces_id", 0},
                                      {"app_icon", ""},
                                      {"summary", c.summary},
                                      {"body", c.body},
                                      {"actions", Json::array()},
                                      {"hints", c.hints},
                                      {"expire_timeout", -1}}))
            << c.args.dump();
    }
}

TEST(Notify, ArgumentsAreChecked) {
    PrivateBus bus;
    FakeServer server(bus);
    auto app = notification_app();
    struct Case {
        Json args;
        const char* error;
    };
    // The texts are compared in full. A missing title is worded differently from one of the wrong
    // type, so both are listed.
    const Case cases[] = {
        {Json::object(), "command notify missing required key title"},
        {{{"title", 5}}, "invalid args `title` for command `notify`: invalid type: integer `5`, expected a string"},
        {{{"title", "T"}, {"body", true}},
         "invalid args `body` for command `notify`: invalid type: boolean `true`, expected a string"},
        {{{"title", "T"}, {"sound", 1}},
         "invalid args `sound` for command `notify`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        const Reply reply = call_in_loop(*app, "plugin:notification|notify", c.args);
        EXPECT_FALSE(reply.ok) << c.args.dump();
        EXPECT_EQ(reply.body, c.error);
    }
    // A server is running and would have logged a call, so an empty log shows that the arguments
    // were refused before anything was sent.
    EXPECT_TRUE(server.calls().empty());
}

namespace {

// Without a server to show it, permission is denied and a notification is refused: whether the
// bus has no server, there is no bus at all, or a server holds the name and never answers.
void expect_denied(shell::App& app) {
    // Both permission questions must still succeed as calls and carry the refusal in their value;
    // only notify is rejected.
    const Reply granted = call_in_loop(app, "plugin:notification|is_permission_granted");
    ASSERT_TRUE(granted.ok) << granted.body;
    EXPECT_EQ(granted.body, "false");
    const Reply requested = call_in_loop(app, "plugin:notification|request_permission");
    ASSERT_TRUE(requested.ok) << requested.body;
    EXPECT_EQ(requested.body, "\"denied\"");
    const Reply shown = call_in_loop(app, "plugin:notification|notify", {{"title", "T"}, {"body", "B"}});
    EXPECT_FALSE(shown.ok);
    // Only the prefix is compared, because the rest is the cause, which differs between the
    // situations that use this helper.
    EXPECT_TRUE(shown.body.starts_with("Could not show the notification: ")) << shown.body;
}

}  // namespace

TEST(NotificationPermission, IsDeniedWhenNoServerIsOnTheBus) {
    PrivateBus bus;
    auto app = notification_app();
    expect_denied(*app);
}

TEST(NotificationPermission, IsDeniedWithoutASessionBus) {
    testkit::TempDir temp;
    // The path lies in a fresh temporary directory where nothing listens, so connecting to the bus
    // itself fails.
    BusAddress missing("unix:path=" + (temp.path / "no-bus-here").string());
    auto app = notification_app();
    expect_denied(*app);
}

// Three commands run one after the other and each may wait out kBusTimeoutMs, so this test can
// take about six seconds.
TEST(NotificationPermission, IsDeniedWhenTheServerNeverAnswers) {
    PrivateBus bus;
    FakeServer server(bus, /*mute=*/true);
    auto app = notification_app();
    expect_denied(*app);
    // The two permission questions leave no line in the log, so the single entry is the notify
    // call.
    EXPECT_EQ(server.calls().size(), 1u) << "the notification reached the server, which never answered";
}

// The same app is asked before and after the server starts, which would fail if the first "false"
// were remembered.
TEST(NotificationPermission, IsGrantedOnceAServerAppears) {
    PrivateBus bus;
    auto app = notification_app();
    EXPECT_EQ(call_in_loop(*app, "plugin:notification|is_permission_granted").body, "false");
    FakeServer server(bus);
    EXPECT_EQ(call_in_loop(*app, "plugin:notification|is_permission_granted").body, "true");
    EXPECT_TRUE(call_in_loop(*app, "plugin:notification|notify", {{"title", "T"}}).ok);
    EXPECT_EQ(server.calls().size(), 1u);
}

// Needs neither bus nor app, since the function only maps one text to another.
TEST(EscapeBodyMarkup, EscapesTheThreeMarkupCharactersOnly) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    // "&amp;" must become "&amp;amp;": text that looks escaped already gets no special treatment.
    // The cases with angle brackets would also catch an ampersand replaced after them, which would
    // turn "&lt;" into "&amp;lt;".
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a & b", "a &amp; b"},
        {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
        {"&amp;", "&amp;amp;"},
        {"'quotes' \"stay\"", "'quotes' \"stay\""},
        {"line\nbreak", "line\nbreak"},
        {"<<>>&&", "&lt;&lt;&gt;&gt;&amp;&amp;"},
    };
    for (const auto& c : cases) EXPECT_EQ(notification::escape_body_markup(c.text), c.escaped) << c.text;
}
