// The store plugin through the real dispatcher, on a real file in a temporary data folder.
#include "store_plugin.hpp"
#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvel;
using testkit::TempHome;
using shell::Json;
namespace stdfs = std::filesystem;

namespace {

// The permission list uses names without the "plugin:" prefix that ok puts in front when it calls
// a command.
std::unique_ptr<shell::App> store_app() {
    auto app = testkit::make_app(testkit::context_allowing(
        {"store|load", "store|get_store", "store|get", "store|set", "store|has", "store|delete", "store|clear",
         "store|reset", "store|keys", "store|values", "store|entries", "store|length", "store|reload", "store|save"}));
    app->add_plugin(store_plugin::make_store_plugin());
    return app;
}

// A refused command marks the test as failed but does not stop it; the null returned then goes
// into the checks that follow.
Json ok(shell::App& app, const std::string& command, Json args) {
    auto reply = testkit::call(app, "plugin:store|" + command, args);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.body;
    return reply.ok ? Json::parse(reply.body) : Json();
}

// The mask drops the file-type bits, so a regular file with mode 0100600 gives 0600. If stat
// fails, the zeroed struct gives 0, which does not match the modes expected here.
unsigned mode_of(const stdfs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The iterator promises no order, so sort the result before comparing it with more than one name.
std::vector<std::string> names_in(const stdfs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

}  // namespace

// The inner block destroys the first app before the second is made, while the temporary home
// outlives both. What the second app finds can therefore only have come from the file.
TEST(StorePlugin, RoundTripAcrossARestart) {
    TempHome home;
    // The number is too large for 32 bits, so it also shows that wide integers survive the trip
    // through the file.
    const Json pending = {{"state", "0123456789abcdef0123456789abcdef"}, {"exp", 1700000000000}};
    stdfs::path file;
    {
        auto app = store_app();
        file = app->paths().app_data() / "korvel-auth.json";
        auto rid = ok(*app, "load",
                      {{"path", "korvel-auth.json"}, {"options", {{"autoSave", true}, {"defaults", Json::object()}}}});
        // This call passes no options, yet answers the id of the store loaded with them.
        EXPECT_EQ(ok(*app, "load", {{"path", "korvel-auth.json"}}), rid);  // one store per file
        EXPECT_EQ(ok(*app, "get_store", {{"path", "korvel-auth.json"}}), rid);
        EXPECT_EQ(ok(*app, "get_store", {{"path", "other.json"}}), nullptr);
        EXPECT_EQ(ok(*app, "get", {{"rid", rid}, {"key", "pendingLoginState"}}), Json::array({nullptr, false}));
        ok(*app, "set", {{"rid", rid}, {"key", "pendingLoginState"}, {"value", pending}});
        ok(*app, "set", {{"rid", rid}, {"key", "token"}, {"value", "t0k"}});
        // Saved at once, privately.
        EXPECT_EQ(Json::parse(TempHome::read(file))["pendingLoginState"], pending);
        EXPECT_EQ(mode_of(file), 0600u);
    }
    auto app = store_app();
    auto rid = ok(*app, "load", {{"path", "korvel-auth.json"}});
    EXPECT_EQ(ok(*app, "get", {{"rid", rid}, {"key", "pendingLoginState"}}), Json::array({pending, true}));
    EXPECT_EQ(ok(*app, "has", {{"rid", rid}, {"key", "token"}}), true);
    EXPECT_EQ(ok(*app, "length", {{"rid", rid}}), 2);
    // Keys come back in sorted order because nlohmann::json keeps its objects in an ordered map,
    // so the order in which they were set does not matter.
    EXPECT_EQ(ok(*app, "keys", {{"rid", rid}}), Json({"pendingLoginState", "token"}));
    EXPECT_EQ(ok(*app, "values", {{"rid", rid}}), Json({pending, "t0k"}));
    EXPECT_EQ(ok(*app, "entries", {{"rid", rid}}),
              Json::array({Json::array({"pendingLoginState", pending}), Json::array({"token", "t0k"})}));
    EXPECT_EQ(ok(*app, "delete", {{"rid", rid}, {"key", "token"}}), true);
    EXPECT_EQ(ok(*app, "delete", {{"rid", rid}, {"key", "token"}}), false);
    // The second load gave no options, so automatic saving was on by default and the deletion has
    // already reached the file.
    EXPECT_FALSE(Json::parse(TempHome::read(file)).contains("token"));
    ok(*app, "clear", {{"rid", rid}});
    EXPECT_EQ(Json::parse(TempHome::read(file)), Json::object());
}

// With automatic saving off, memory and file drift apart on purpose, and each step checks which of
// the two a command touches.
TEST(StorePlugin, DefaultsResetReloadAndManualSave) {
    TempHome home;
    auto app = store_app();
    // Neither the file nor its sub-folder exists yet, so the load succeeds with just the defaults;
    // the later save has to create "prefs".
    auto rid = ok(*app, "load",
                  {{"path", "prefs/s.json"}, {"options", {{"autoSave", false}, {"defaults", {{"a", 1}}}}}});
    const auto file = app->paths().app_data() / "prefs/s.json";
    ok(*app, "set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
    EXPECT_FALSE(stdfs::exists(file));  // no automatic saving asked for
    ok(*app, "save", {{"rid", rid}});
    EXPECT_EQ(Json::parse(TempHome::read(file)), Json({{"a", 1}, {"b", 2}}));
    ok(*app, "reset", {{"rid", rid}});
    // The nested Json::array calls matter: Json({{"a", 1}}) would be read as the object {"a": 1}
    // instead of a list holding one pair.
    EXPECT_EQ(ok(*app, "entries", {{"rid", rid}}), Json::array({Json::array({"a", 1})}));
    // The reset above changed memory only, so the file still held "b" until this line replaced it.
    // Reloading lays {"c": 3} over the default {"a": 1}, which gives the keys a and c.
    TempHome::write(file, R"({"c": 3})");
    ok(*app, "reload", {{"rid", rid}});
    EXPECT_EQ(ok(*app, "keys", {{"rid", rid}}), Json({"a", "c"}));
}

// The old file starts with mode 0644 and a second hard link. Replacing it by rename gives the name
// a new file, so the link keeps the old content and the old mode is not carried over.
TEST(StorePlugin, SaveReplacesTheFileWholeAndPrivately) {
    TempHome home;
    auto app = store_app();
    const auto folder = app->paths().app_data();
    TempHome::write(folder / "s.json", R"({"old": true})");
    ::chmod((folder / "s.json").c_str(), 0644);
    // A second name for the old file: an in-place rewrite would change what it shows.
    stdfs::create_hard_link(folder / "s.json", home.root() / "old-copy");
    auto rid = ok(*app, "load", {{"path", "s.json"}});
    // Automatic saving is on by default, so this call alone rewrites the file; no save command is
    // needed.
    ok(*app, "set", {{"rid", rid}, {"key", "new"}, {"value", true}});
    EXPECT_EQ(Json::parse(TempHome::read(folder / "s.json")), Json({{"new", true}, {"old", true}}));
    EXPECT_EQ(Json::parse(TempHome::read(home.root() / "old-copy")), Json({{"old", true}}));
    EXPECT_EQ(mode_of(folder / "s.json"), 0600u);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"s.json"});  // no temporary file left
}

TEST(StorePlugin, RefusesBadPathsAndDamagedFiles) {
    TempHome home;
    auto app = store_app();
    // One path for each way of being refused: climbing out at the start, being absolute, being
    // empty, and climbing out from the middle.
    for (const char* path : {"../escape.json", "/etc/passwd", "", "a/../../b.json"}) {
        auto reply = testkit::call(*app, "plugin:store|load", Json{{"path", path}});
        EXPECT_FALSE(reply.ok) << path;
    }
    const auto file = app->paths().app_data() / "bad.json";
    TempHome::write(file, "{not json");
    auto reply = testkit::call(*app, "plugin:store|load", Json{{"path", "bad.json"}});
    EXPECT_FALSE(reply.ok);
    // Checks the promise in the message, and the read that follows checks that the file really
    // kept its damaged text.
    EXPECT_NE(reply.body.find("left as it was"), std::string::npos) << reply.body;
    EXPECT_EQ(TempHome::read(file), "{not json");
    // No load succeeded in this test, so no id exists, and an unknown one must give an error
    // rather than an empty answer.
    EXPECT_FALSE(testkit::call(*app, "plugin:store|get", Json{{"rid", 99}, {"key", "x"}}).ok);
}

TEST(StorePlugin, ALinkInTheDataFolderLeadsNowhere) {
    TempHome home;
    auto app = store_app();
    const auto folder = app->paths().app_data();
    stdfs::create_directories(folder);
    TempHome::write(home.home() / ".ssh/id_ed25519", "secret key");
    // A folder link and a file link, both planted where stores live.
    stdfs::create_directory_symlink(home.home() / ".ssh", folder / "keys");
    stdfs::create_symlink(home.home() / ".ssh/id_ed25519", folder / "linked.json");
    // The first name does not exist behind the link and the second does, so both creating a file
    // and overwriting one are tried.
    for (const char* path : {"keys/authorized_keys", "keys/id_ed25519"}) {
        auto loaded = testkit::call(*app, "plugin:store|load", Json{{"path", path}, {"options", {{"autoSave", true}}}});
        if (!loaded.ok) continue;  // refused at once: fine
        auto rid = Json::parse(loaded.body);
        // With automatic saving on, setting a key has to write at once, so the refusal must
        // already show here and not only in the explicit save.
        auto set = testkit::call(*app, "plugin:store|set",
                                 Json{{"rid", rid}, {"key", "k"}, {"value", "ssh-ed25519 AAAA"}});
        EXPECT_FALSE(set.ok) << path << ": " << set.body;
        EXPECT_FALSE(testkit::call(*app, "plugin:store|save", Json{{"rid", rid}}).ok) << path;
    }
    auto read_through = testkit::call(*app, "plugin:store|load", Json{{"path", "linked.json"}});
    EXPECT_FALSE(read_through.ok);
    // The error must not quote what lies behind the link, even when the load is refused.
    EXPECT_EQ(read_through.body.find("secret"), std::string::npos) << read_through.body;
    // A single name in the folder shows that neither authorized_keys nor a temporary file was
    // created through the link.
    EXPECT_EQ(names_in(home.home() / ".ssh"), std::vector<std::string>{"id_ed25519"});
    EXPECT_EQ(TempHome::read(home.home() / ".ssh/id_ed25519"), "secret key");
}
