/*
 * Sends commands to the opener and shell plugins through an App and checks both the reply and what
 * reached the desktop. Arrivals show up in two places: a log file that a stub program appends to,
 * and, for reveals, a stub file manager on a private session bus. The scopes come from
 * `generate_context()`, so the expected results are tied to the configured address patterns and
 * folders. The log is shared by the whole process, so a test that reads it clears it first. The
 * stub file manager lives only as long as the test that creates it, which lets another test cover
 * a bus without one.
 */
#include "opener_plugin.hpp"

#include "korvel/shell/app.hpp"
#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/system_handler.hpp"
#include "korvel/shell/testing.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace korvel;
using shell::Json;
using shell::Reply;
using testkit::call_in_loop;
namespace fs = std::filesystem;

namespace {

// One profile for the whole process: GLib reads the user's folders once, at first use. Its
// desktop has a stub program as the default handler of web and mail addresses and of folders,
// which writes each address it is given into a log, and a private session bus.
class Desktop final : public ::testing::Environment {
public:
    static fs::path root() { return root_; }
    static fs::path home() { return root_ / "home"; }
    static fs::path log() { return root_ / "handled.log"; }
    static GTestDBus* bus() { return bus_; }

    // The environment variables must be set before anything makes GLib look up its folders, since
    // later changes would go unnoticed. That is why this is done here, ahead of the first test,
    // and not in the tests themselves.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/korvel-opener-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Resolves links in the temporary path, so that the paths the tests build from it are
        // already in their real form.
        root_ = fs::canonical(pattern);
        for (const char* dir : {"home", "data/applications", "config"}) fs::create_directories(root_ / dir);
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);

        // Each run appends its first argument as one line, so the number of log lines is the
        // number of launches that have got that far.
        const fs::path stub = root_ / "stub-handler.sh";
        std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log().string() << "'\n";
        // The file is created without execute permission, and the desktop could not start it as a
        // program without this.
        fs::permissions(stub, fs::perms::owner_all);
        // `%u` stands for a single address, so each launch is given one. A scheme missing from
        // `MimeType` has no handler here; a test that adds one must list it both here and in
        // mimeapps.list below.
        std::ofstream(root_ / "data/applications/korvel-test-handler.desktop")
            << "[Desktop Entry]\nType=Application\nName=Stub handler\nExec=" << stub.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/korvelvoice;inode/directory;\n";
        // Names the stub as the default explicitly, so the choice does not fall to some other
        // handler installed on the machine.
        std::ofstream(root_ / "config/mimeapps.list")
            << "[Default Applications]\n"
            << "x-scheme-handler/http=korvel-test-handler.desktop\nx-scheme-handler/https=korvel-test-handler.desktop\n"
            << "x-scheme-handler/mailto=korvel-test-handler.desktop\ninode/directory=korvel-test-handler.desktop\n"
            << "x-scheme-handler/korvelvoice=korvel-test-handler.desktop\n";

        // Starting the test bus also points DBUS_SESSION_BUS_ADDRESS at it, so session-bus
        // connections made from here on reach the private bus and not the user's own.
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    // The bus goes down before the folder is deleted. The error code keeps a failed deletion from
    // throwing after the tests have finished.
    void TearDown() override {
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

private:
    // Empty until SetUp has run, so the accessors above are of use only from within tests, not
    // from initialisers of other globals.
    static inline fs::path root_;
    static inline GTestDBus* bus_ = nullptr;
};

// The initialiser runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new Desktop);

// Permits just the two opener commands but takes both scopes from the generated configuration. A
// refusal seen in these tests is therefore the configured scope at work and not a missing
// permission.
std::unique_ptr<shell::App> opener_app() {
    auto ctx = testkit::context_allowing({"opener|open_url", "opener|reveal_item_in_dir"});
    const auto real = shell::generate_context();
    ctx.opener_scope = real.opener_scope;
    ctx.fs_scope = real.fs_scope;
    auto app = testkit::make_app(std::move(ctx));
    app->add_plugin(opener::make_opener_plugin());
    return app;
}

// A file that does not exist gives an empty list, which is how a log that nothing has written to
// reads.
std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The stub handler runs on its own; its log line comes a moment after the launch.
std::vector<std::string> handled_after(std::size_t expected) {
    // Gives up after ten seconds and returns whatever is there, so a launch that never happened
    // shows as a failed comparison in the caller. It returns as soon as `expected` lines exist and
    // does not wait for surplus ones.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines_of(Desktop::log()).size() < expected && std::chrono::steady_clock::now() < deadline) {
        // Does not block: it runs whatever the main context has ready, and the short sleep keeps
        // the loop from spinning.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines_of(Desktop::log());
}

void clear_log() {
    // The log may not exist yet; the error code makes that a normal case.
    std::error_code ec;
    fs::remove(Desktop::log(), ec);
}

// Gives the escaped form in which the file manager receives a path: a space becomes `%20`, so
// "project one" turns into "project%20one". The path must be absolute, as GLib returns null for a
// relative one.
std::string uri_of(const fs::path& path) {
    shell::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.get();
}

}  // namespace

// The opener's configured scope: web, mail and telephone addresses, and nothing else.
TEST(OpenerScope, AdmitsOnlyWebMailAndTelephoneAddresses) {
    const auto scope = shell::generate_context().opener_scope;
    struct Case {
        const char* url;
        bool admitted;
    };
    const Case cases[] = {
        {"https://example.com/a?b=1#c", true},
        {"http://127.0.0.1:5173/", true},
        {"https://user@example.com/path%20with%20escapes", true},
        {"mailto:dev@example.com?subject=hi", true},
        {"tel:+4930123456", true},
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"korvelspace://auth?token=x", false},
        {"korvelapp://localhost/index.html", false},
        {"about:blank", false},
        {"ftp://example.com/file", false},
        {"smb://server/share", false},
        {"/etc/passwd", false},
        {"example.com", false},
        {"", false},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"https://exa mple.com", false},
        {"https://example.com/\nfile:///etc/passwd", false},
        {"https://example.com/\t", false},
        {" https://example.com", false},
        {"https://example.com/%zz", false},
        {"https://[::1", false},
    };
    for (const auto& c : cases) {
        // An empty optional means admitted; otherwise it holds the message for the caller.
        auto refusal = shell::refusal_to_open(scope, c.url);
        EXPECT_EQ(!refusal.has_value(), c.admitted) << '"' << c.url << "\": " << refusal.value_or("admitted");
        if (refusal) {
            EXPECT_TRUE(refusal->starts_with("refused to open ")) << *refusal;
        }
    }
}

TEST(OpenerScope, TheRefusalSaysWhatIsOpened) {
    const auto scope = shell::generate_context().opener_scope;
    // Pins the whole message, including the order of the patterns, so a change to the configured
    // scope has to be made here too. `value_or` turns an unexpected admission into a failed
    // comparison.
    EXPECT_EQ(shell::refusal_to_open(scope, "file:///etc/passwd").value_or(""),
              "refused to open \"file:///etc/passwd\": the opener only opens addresses matching mailto:*, tel:*, "
              "http://*, https://*");
}

// An admitted address reaches the desktop's handler as it was given; a refused one is answered
// with the refusal and starts nothing.
TEST(OpenUrl, HandsAdmittedAddressesToTheDesktopAndNothingElse) {
    auto app = opener_app();
    clear_log();
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "korvelspace://auth", "http://"}) {
        auto reply = call_in_loop(*app, "plugin:opener|open_url", {{"url", refused}});
        EXPECT_FALSE(reply.ok) << refused;
        // The expected text is computed from the app's own scope. Each address in this list must
        // be one the scope refuses, because the optional is dereferenced without a check.
        EXPECT_EQ(reply.body, *shell::refusal_to_open(app->context().opener_scope, refused));
    }
    const std::vector<std::string> admitted{"https://example.com/a?b=1", "http://127.0.0.1:8/x",
                                            "mailto:dev@example.com"};
    // `url` has to be a reference: its address minus the start of the vector gives its index, so
    // after the second address the wait is for 1 + 1 = 2 lines.
    for (const auto& url : admitted) {
        auto reply = call_in_loop(*app, "plugin:opener|open_url", {{"url", url}});
        EXPECT_TRUE(reply.ok) << url << ": " << reply.body;
        EXPECT_EQ(reply.body, "null");
        // One at a time, so the log's order is the calls' order.
        handled_after(&url - admitted.data() + 1);
    }
    // Compares the whole log, so a line left by one of the refused addresses would fail here as
    // well.
    EXPECT_EQ(handled_after(admitted.size()), admitted);
}

TEST(OpenUrl, ArgumentsAreChecked) {
    auto app = opener_app();
    EXPECT_EQ(call_in_loop(*app, "plugin:opener|open_url", Json::object()).body,
              "command open_url missing required key url");
    // A value of the wrong type gets a message of its own, distinct from that for a missing key;
    // the number is not converted to text.
    EXPECT_EQ(call_in_loop(*app, "plugin:opener|open_url", {{"url", 5}}).body,
              "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string");
}

// The shell plugin's configured scope: mail, telephone and web addresses by its pattern, and
// the voice companion's one address.
TEST(ShellOpenScope, AdmitsThePatternAndTheVoiceCompanionOnly) {
    const auto scope = shell::generate_context().shell_open_scope;
    struct Case {
        const char* url;
        bool admitted;
    };
    const Case cases[] = {
        {"https://cloud.example/login?redirect=korvelspace%3A%2F%2Fauth&state=ab", true},
        {"http://127.0.0.1:4000/login", true},
        {"mailto:dev@example.com", true},
        {"tel:4930123456", true},
        {"korvelvoice://open", true},
        {"korvelvoice://open/../x", false},
        {"korvelvoice://other", false},
        {"https://", false},
        {"https://x", false},  // the pattern asks for more than a bare word after the scheme
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"xhttps://example.com", false},
        {" https://example.com", false},
        {"https://example.com/\nfile:///etc/passwd", false},
        {"https://exa mple.com", false},
        {"korvelspace://auth?token=x", false},
    };
    for (const auto& c : cases) {
        auto refusal = shell::refusal_to_shell_open(scope, c.url);
        EXPECT_EQ(!refusal.has_value(), c.admitted) << '"' << c.url << "\": " << refusal.value_or("admitted");
        if (refusal) {
            EXPECT_TRUE(refusal->starts_with("refused to open ")) << *refusal;
        }
    }
}

TEST(ShellOpen, HandsAdmittedAddressesToTheDesktopAndRefusesTheRest) {
    // Grants `shell|open` alone and fills in the shell-open scope, which is separate from the
    // opener's and has its own refusal function.
    auto ctx = testkit::context_allowing({"shell|open"});
    ctx.shell_open_scope = shell::generate_context().shell_open_scope;
    auto app = testkit::make_app(std::move(ctx));
    app->add_plugin(opener::make_shell_plugin());
    clear_log();
    for (const char* refused : {"file:///etc/passwd", "korvelspace://auth", "smb://server/share"}) {
        auto reply = call_in_loop(*app, "plugin:shell|open", {{"path", refused}});
        EXPECT_FALSE(reply.ok) << refused;
        EXPECT_EQ(reply.body, *shell::refusal_to_shell_open(app->context().shell_open_scope, refused));
    }
    // The address would be admitted on its own, so the refusal can come only from `with`. The
    // comparison of the log at the end also shows that this call started nothing.
    auto chosen = call_in_loop(*app, "plugin:shell|open", {{"path", "https://example.com/a"}, {"with", "/bin/sh"}});
    EXPECT_FALSE(chosen.ok);
    EXPECT_EQ(call_in_loop(*app, "plugin:shell|open", Json::object()).body, "command open missing required key path");

    const std::vector<std::string> admitted{"https://example.com/login?state=0a", "korvelvoice://open"};
    for (const auto& url : admitted) {
        auto reply = call_in_loop(*app, "plugin:shell|open", {{"path", url}});
        EXPECT_TRUE(reply.ok) << url << ": " << reply.body;
        handled_after(&url - admitted.data() + 1);
    }
    EXPECT_EQ(handled_after(admitted.size()), admitted);
}

namespace {

// A file manager on the private bus that records what it was asked to show.
class StubFileManager {
public:
    // The order matters: the object is registered before the name is requested, so whoever finds
    // the name on the bus also finds the object behind it. The constructor returns once the name
    // is held, and a test can make its call straight away.
    StubFileManager() {
        GError* error = nullptr;
        // Opens a connection of its own instead of the process's shared one, so the stub is a
        // separate peer on the bus and can be closed without cutting off the app.
        connection_ = g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(Desktop::bus()),
                                                             static_cast<GDBusConnectionFlags>(
                                                                 G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                             nullptr, nullptr, &error);
        if (!connection_) throw std::runtime_error(error->message);
        // GDBus checks incoming calls against this description, so the handler below can rely on
        // receiving an array of texts followed by one text.
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
            "</method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                if (g_strcmp0(method, "ShowItems") == 0) {
                    GVariantIter* uris = nullptr;
                    const char* startup = nullptr;
                    // The iterator is newly allocated and must be freed below; `&s` only borrows
                    // text from `parameters`, so `startup` is not freed.
                    g_variant_get(parameters, "(as&s)", &uris, &startup);
                    // The texts are borrowed here too, and `emplace_back` copies each into a
                    // string that outlives the message.
                    for (const char* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);)
                        static_cast<StubFileManager*>(self)->shown.emplace_back(uri);
                    g_variant_iter_free(uris);
                }
                // Sends the empty reply, without which the caller would wait until its timeout. It
                // also gives up the invocation, which must not be used afterwards.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        // `this` is handed over as a raw pointer, so the object must stay where it is until the
        // destructor has unregistered it.
        registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        // The registration holds its own reference to the interface description, so the node can
        // be released now.
        g_dbus_node_info_unref(node);
        owner_ = g_bus_own_name_on_connection(
            connection_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer self) { static_cast<StubFileManager*>(self)->named = true; },
            nullptr, this, nullptr);
        // The name is granted through a callback on the main context, which therefore has to be
        // run here. `TRUE` lets each turn sleep until there is something to do.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!named && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
        if (!named) throw std::runtime_error("the stub file manager did not get its bus name");
    }
    // Gives the name up before closing the connection, so a later test without a stub finds no
    // file manager on the bus.
    ~StubFileManager() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(connection_, registration_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }

    // Addresses in the order they were asked for, added up over all calls to this stub.
    std::vector<std::string> shown;
    bool named = false;

private:
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
};

// The names contain spaces and an ampersand so that escaping is exercised. `folder` must stay the
// first member, since the initialisers of the others read it.
struct Items {
    fs::path folder = Desktop::home() / "project one";
    fs::path file = folder / "notes & ideas.txt";
    fs::path sub = folder / "src";
    fs::path link = folder / "link to src";
    Items() {
        // Creates `folder` along with `sub`, so it has to come before the file is written.
        fs::create_directories(sub);
        std::ofstream(file) << "x";
        std::error_code ec;
        fs::create_directory_symlink(sub, link, ec);
    }
    ~Items() {
        std::error_code ec;
        // Removes the links themselves and not what they point to.
        fs::remove_all(folder, ec);
    }
};

}  // namespace

TEST(RevealItemInDir, AsksTheFileManagerToShowTheItems) {
    auto app = opener_app();
    Items items;
    StubFileManager manager;
    auto reply = call_in_loop(*app, "plugin:opener|reveal_item_in_dir",
                              {{"paths", {items.file.string(), items.sub.string(), items.link.string()}}});
    ASSERT_TRUE(reply.ok) << reply.body;
    // A link is shown as itself, not as the folder it points to.
    EXPECT_EQ(manager.shown, (std::vector<std::string>{uri_of(items.file), uri_of(items.sub), uri_of(items.link)}));
    // The singular `path` form. `shown` still holds the three items of the first call, so only the
    // last entry is compared.
    reply = call_in_loop(*app, "plugin:opener|reveal_item_in_dir", {{"path", items.file.string()}});
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(manager.shown.back(), uri_of(items.file));
}

// With no file manager on the bus, the folders holding the items open instead, each once.
TEST(RevealItemInDir, OpensTheFoldersWhereNoFileManagerAnswers) {
    // No StubFileManager is created here, which is what makes the plugin fall back to opening
    // folders.
    auto app = opener_app();
    Items items;
    clear_log();
    // Both items lie directly in "project one", so two paths must lead to one opening.
    auto reply = call_in_loop(*app, "plugin:opener|reveal_item_in_dir",
                              {{"paths", {items.file.string(), items.sub.string()}}});
    ASSERT_TRUE(reply.ok) << reply.body;
    // An address opened afterwards marks the end: by the time it is logged, a second opening
    // of the folder would have been started too.
    ASSERT_TRUE(call_in_loop(*app, "plugin:opener|open_url", {{"url", "https://example.com/end"}}).ok);
    // The two launches are separate processes and may log in either order, hence the sort. The
    // folder's path comes first because "/" sorts before "h".
    auto handled = handled_after(2);
    std::sort(handled.begin(), handled.end());
    // The desktop hands a local folder to its program as a path.
    EXPECT_EQ(handled, (std::vector<std::string>{items.folder.string(), "https://example.com/end"}));
}

TEST(RevealItemInDir, OnlyExistingItemsInsideTheFileSystemScope) {
    auto app = opener_app();
    Items items;
    StubFileManager manager;
    // Lies under the temporary home, so the user's real keys are not touched.
    fs::create_directories(Desktop::home() / ".ssh");
    std::ofstream(Desktop::home() / ".ssh/id_ed25519") << "key";
    fs::create_symlink(Desktop::home() / ".ssh/id_ed25519", items.folder / "key");
    clear_log();
    struct Case {
        Json args;
        std::string error;
    };
    // The errors are fragments to search for, as the full messages may contain the temporary
    // folder's name. The rows cover items outside the scope, missing items, a relative path, an
    // empty list and no argument at all.
    const Case cases[] = {
        {{{"path", "/etc/passwd"}}, "Access to \"/etc/passwd\" is refused"},
        {{{"path", (Desktop::home() / ".ssh/id_ed25519").string()}}, "is refused"},
        {{{"path", (Desktop::home() / ".ssh").string()}}, "is refused"},
        // One item outside the scope refuses the whole call.
        {{{"paths", {items.file.string(), "/etc"}}}, "Access to \"/etc\" is refused"},
        {{{"path", (items.folder / "missing.txt").string()}}, "No such file or directory"},
        {{{"path", (items.folder / "missing/deeper").string()}}, "No such file or directory"},
        {{{"path", "relative/notes.txt"}}, "is not absolute"},
        {{{"paths", Json::array()}}, "was given no path"},
        {Json::object(), "missing required key paths"},
    };
    for (const auto& c : cases) {
        auto reply = call_in_loop(*app, "plugin:opener|reveal_item_in_dir", c.args);
        EXPECT_FALSE(reply.ok) << c.args.dump();
        EXPECT_NE(reply.body.find(c.error), std::string::npos) << c.args.dump() << ": " << reply.body;
    }
    // Neither route was taken: no item was shown and no folder was opened, not even for the call
    // whose first path was acceptable.
    EXPECT_TRUE(manager.shown.empty());
    EXPECT_TRUE(lines_of(Desktop::log()).empty());
    // A link into ~/.ssh is the link itself, which lies in the project: it may be shown.
    auto reply = call_in_loop(*app, "plugin:opener|reveal_item_in_dir", {{"path", (items.folder / "key").string()}});
    EXPECT_TRUE(reply.ok) << reply.body;
    // Exactly one entry, and it is the link's own address rather than that of the key it points
    // to.
    EXPECT_EQ(manager.shown, std::vector<std::string>{uri_of(items.folder / "key")});
}
