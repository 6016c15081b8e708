// The file-system commands through the real dispatcher, on real files in a temporary home.
#include "fs_plugin.hpp"
#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace korvel;
using testkit::TempHome;
using shell::Json;
namespace stdfs = std::filesystem;

namespace {

class FsPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = testkit::make_app(shell::generate_context());
        app->add_plugin(fs_plugin::make_fs_plugin());
        stdfs::create_directories(home.home() / "proj");
    }
    shell::Reply fs(const std::string& command, shell::Payload args) {
        return testkit::call(*app, "plugin:fs|" + command, std::move(args));
    }
    Json ok(const std::string& command, Json args) {
        auto reply = fs(command, args);
        EXPECT_TRUE(reply.ok) << command << ": " << reply.body;
        return reply.ok ? Json::parse(reply.body) : Json();
    }
    std::string p(const std::string& rest) const { return (home.home() / "proj" / rest).string(); }

    TempHome home;
    std::unique_ptr<shell::App> app;
};

// Collects the watch events that reach the page.
struct EventLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Json> events;

    void attach(shell::App& app) {
        app.events().set_deliver([this](const std::string&, const std::string& payload) {
            std::lock_guard lock(mutex);
            events.push_back(Json::parse(payload));
            changed.notify_all();
        });
        app.events().listen(fs_plugin::kWatchEvent, 1);
    }
    bool saw(const std::string& path) const {
        for (const auto& e : events)
            for (const auto& p : e["paths"])
                if (p == path) return true;
        return false;
    }
    // Waits for an event naming `path` (the test fails by timing out, not by a deadline check).
    bool wait_for(const std::string& path) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return saw(path); });
    }
};

}  // namespace

TEST_F(FsPluginTest, TextAndBytesRoundTrip) {
    ok("write_text_file", {{"path", p("a.txt")}, {"data", "héllo\n"}});
    EXPECT_EQ(ok("read_text_file", {{"path", p("a.txt")}}), "héllo\n");
    ok("write_text_file", {{"path", p("a.txt")}, {"data", "more"}, {"options", {{"append", true}}}});
    EXPECT_EQ(TempHome::read(home.home() / "proj/a.txt"), "héllo\nmore");

    ok("write_file", {{"path", p("b.bin")}, {"data", {0, 1, 255}}});
    EXPECT_EQ(ok("read_file", {{"path", p("b.bin")}}), Json({0, 1, 255}));

    // What the page's bridge sends for a Uint8Array: the arguments line, then the bytes.
    std::string header = Json{{"path", p("c.bin")}}.dump() + "\n";
    shell::Bytes bytes{std::vector<std::uint8_t>(header.begin(), header.end())};
    for (int b : {10, 0, 200}) bytes.data.push_back(static_cast<std::uint8_t>(b));
    auto reply = fs("write_file", bytes);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(ok("read_file", {{"path", p("c.bin")}}), Json({10, 0, 200}));

    EXPECT_FALSE(fs("write_file", shell::Payload(shell::Bytes{{1, 2, 3}})).ok);
    EXPECT_FALSE(fs("write_file", Json{{"path", p("d.bin")}, {"data", {256}}}).ok);
    EXPECT_FALSE(stdfs::exists(home.home() / "proj/d.bin"));
    // Text that is not UTF-8 still arrives, with the bad bytes replaced.
    TempHome::write(home.home() / "proj/latin1.txt", "caf\xe9");
    EXPECT_EQ(ok("read_text_file", {{"path", p("latin1.txt")}}), "caf\xef\xbf\xbd");
}

// A read answers the whole file at once: above its size a read is refused and says so.
TEST_F(FsPluginTest, ReadsAboveTheirSizeAreRefusedWithNothingRead) {
    struct Case {
        const char* command;
        std::uint64_t size;
        const char* error;
    };
    const Case cases[] = {
        {"read_file", 200u * 1024 * 1024,
         "it is 200.0 MB, more than the 8.0 MB a file read may hold. Nothing was read."},
        {"read_file", fs_plugin::kMaxByteReadBytes + 1, "more than the 8.0 MB a file read may hold. Nothing was read."},
        {"read_text_file", 200u * 1024 * 1024,
         "it is 200.0 MB, more than the 32.0 MB a file read may hold. Nothing was read."},
        {"read_text_file", fs_plugin::kMaxTextReadBytes + 1, "more than the 32.0 MB a file read may hold."},
    };
    for (const auto& c : cases) {
        const auto file = home.home() / "proj/big.log";
        TempHome::write(file, "");
        stdfs::resize_file(file, c.size);  // sparse: no disk is spent
        auto reply = fs(c.command, Json{{"path", file.string()}});
        ASSERT_FALSE(reply.ok) << c.command << " " << c.size;
        EXPECT_NE(reply.body.find("Could not read"), std::string::npos) << reply.body;
        EXPECT_NE(reply.body.find(file.string()), std::string::npos) << reply.body;
        EXPECT_NE(reply.body.find(c.error), std::string::npos) << c.command << " " << c.size << ": " << reply.body;
    }
}

// createNew opens with O_EXCL: a file, a folder or a link already standing at the name makes
// the write fail and leaves it as it was, so a caller never replaces what appeared meanwhile.
TEST_F(FsPluginTest, CreateNewWritesOnlyWhereNothingStands) {
    const Json fresh = {{"createNew", true}};
    ok("write_text_file", {{"path", p("new.md")}, {"data", "first"}, {"options", fresh}});
    EXPECT_EQ(TempHome::read(home.home() / "proj/new.md"), "first");

    auto again = fs("write_text_file", Json{{"path", p("new.md")}, {"data", "second"}, {"options", fresh}});
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.body.find("Nothing was written"), std::string::npos) << again.body;
    EXPECT_EQ(TempHome::read(home.home() / "proj/new.md"), "first");

    TempHome::write(home.home() / "proj/target.txt", "kept");
    stdfs::create_symlink(home.home() / "proj/target.txt", home.home() / "proj/link.md");
    stdfs::create_symlink(home.home() / "proj/missing.txt", home.home() / "proj/dangling.md");
    stdfs::create_directories(home.home() / "proj/folder.md");
    for (const char* name : {"link.md", "dangling.md", "folder.md"})
        EXPECT_FALSE(fs("write_text_file", Json{{"path", p(name)}, {"data", "x"}, {"options", fresh}}).ok) << name;
    EXPECT_EQ(TempHome::read(home.home() / "proj/target.txt"), "kept");
    EXPECT_FALSE(stdfs::exists(home.home() / "proj/missing.txt"));

    // The bytes form takes the same option.
    EXPECT_FALSE(fs("write_file", Json{{"path", p("new.md")}, {"data", {1}}, {"options", fresh}}).ok);
    EXPECT_EQ(TempHome::read(home.home() / "proj/new.md"), "first");
}

TEST_F(FsPluginTest, FoldersEntriesAndExistence) {
    ok("mkdir", {{"path", p("x/y/z")}, {"options", {{"recursive", true}}}});
    EXPECT_TRUE(stdfs::is_directory(home.home() / "proj/x/y/z"));
    EXPECT_FALSE(fs("mkdir", Json{{"path", p("x")}}).ok);    // exists already
    EXPECT_FALSE(fs("mkdir", Json{{"path", p("q/r")}}).ok);  // no parent without recursive
    TempHome::write(home.home() / "proj/f.txt", "f");
    stdfs::create_symlink(home.home() / "proj/x", home.home() / "proj/link");

    auto entries = ok("read_dir", {{"path", p("")}});
    std::map<std::string, Json> by_name;
    for (auto& e : entries) by_name[e["name"]] = e;
    ASSERT_EQ(by_name.size(), 3u);
    EXPECT_EQ(by_name["x"], Json({{"name", "x"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}}));
    EXPECT_EQ(by_name["f.txt"]["isFile"], true);
    EXPECT_EQ(by_name["link"]["isSymlink"], true);
    EXPECT_EQ(by_name["link"]["isDirectory"], false);

    EXPECT_EQ(ok("exists", {{"path", p("f.txt")}}), true);
    EXPECT_EQ(ok("exists", {{"path", p("nope")}}), false);
    // Relative to a base folder: 14 is the application-data folder.
    stdfs::create_directories(app->paths().app_data());
    TempHome::write(app->paths().app_data() / "korvel-auth.json", "{}");
    EXPECT_EQ(ok("exists", {{"path", "korvel-auth.json"}, {"options", {{"baseDir", 14}}}}), true);
    EXPECT_EQ(ok("read_text_file", {{"path", "korvel-auth.json"}, {"options", {{"baseDir", 14}}}}), "{}");
    EXPECT_FALSE(fs("read_text_file", Json{{"path", "../../home/.netrc"}, {"options", {{"baseDir", 14}}}}).ok);
}

TEST_F(FsPluginTest, RemoveAndRename) {
    TempHome::write(home.home() / "proj/dir/inner.txt", "i");
    auto refused = fs("remove", Json{{"path", p("dir")}});
    EXPECT_FALSE(refused.ok);  // not empty, not recursive
    EXPECT_TRUE(stdfs::exists(home.home() / "proj/dir/inner.txt"));
    ok("rename", {{"oldPath", p("dir")}, {"newPath", p("moved")}});
    EXPECT_EQ(TempHome::read(home.home() / "proj/moved/inner.txt"), "i");
    ok("remove", {{"path", p("moved")}, {"options", {{"recursive", true}}}});
    EXPECT_FALSE(stdfs::exists(home.home() / "proj/moved"));
    auto missing = fs("remove", Json{{"path", p("moved")}});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.body.find("does not exist"), std::string::npos) << missing.body;
}

// A rename never goes over another entry: the target stays as it was and the source keeps its
// name. Only two names of the one file (same device and inode) may be moved onto each other.
TEST_F(FsPluginTest, RenameRefusesAnExistingTarget) {
    TempHome::write(home.home() / "proj/a.txt", "a");
    TempHome::write(home.home() / "proj/A.txt", "other");
    stdfs::create_directories(home.home() / "proj/dir");
    struct Case {
        const char* what;
        const char* from;
        const char* to;
    };
    for (const Case& c : {Case{"a file onto another file", "a.txt", "A.txt"},
                          Case{"a file onto a folder", "a.txt", "dir"}, Case{"a folder onto a file", "dir", "A.txt"}}) {
        auto refused = fs("rename", Json{{"oldPath", p(c.from)}, {"newPath", p(c.to)}});
        EXPECT_FALSE(refused.ok) << c.what;
        EXPECT_NE(refused.body.find("already exists"), std::string::npos) << c.what << ": " << refused.body;
        EXPECT_NE(refused.body.find("Nothing was changed"), std::string::npos) << c.what << ": " << refused.body;
    }
    EXPECT_EQ(TempHome::read(home.home() / "proj/a.txt"), "a");
    EXPECT_EQ(TempHome::read(home.home() / "proj/A.txt"), "other");
    EXPECT_TRUE(stdfs::is_directory(home.home() / "proj/dir"));

    // Two links of one file count as the same file: the move is let through.
    stdfs::create_hard_link(home.home() / "proj/a.txt", home.home() / "proj/same.txt");
    ok("rename", {{"oldPath", p("a.txt")}, {"newPath", p("same.txt")}});
    EXPECT_EQ(TempHome::read(home.home() / "proj/same.txt"), "a");
    ok("rename", {{"oldPath", p("same.txt")}, {"newPath", p("fresh.txt")}});
    EXPECT_EQ(TempHome::read(home.home() / "proj/fresh.txt"), "a");
}

// Deleting a folder that holds links removes the links themselves, never what they point at.
TEST_F(FsPluginTest, RecursiveRemoveTakesLinksNotTheirTargets) {
    TempHome::write(home.home() / "outside/keep.txt", "kept");
    TempHome::write(home.home() / "proj/doomed/own.txt", "x");
    stdfs::create_directory_symlink(home.home() / "outside", home.home() / "proj/doomed/folder-link");
    stdfs::create_symlink(home.home() / "outside/keep.txt", home.home() / "proj/doomed/file-link");
    ok("remove", {{"path", p("doomed")}, {"options", {{"recursive", true}}}});
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(home.home() / "proj/doomed")));
    EXPECT_EQ(TempHome::read(home.home() / "outside/keep.txt"), "kept");
    EXPECT_TRUE(stdfs::is_directory(home.home() / "outside"));
}

TEST_F(FsPluginTest, WatchDropsEventsFromDeniedPlaces) {
    EventLog log;
    log.attach(*app);
    TempHome::write(home.home() / ".ssh/known_hosts", "old");
    auto rid = ok("watch", {{"paths", {home.home().string()}}, {"options", {{"recursive", true}}}});
    ASSERT_TRUE(rid.is_number());
    // Denied changes first: inotify keeps order, so had they been reported they would be
    // in the log before the allowed change that the test waits for.
    TempHome::write(home.home() / ".netrc", "machine x");
    TempHome::write(home.home() / ".ssh/known_hosts", "new");
    TempHome::write(home.home() / "proj/visible.txt", "v");
    ASSERT_TRUE(log.wait_for(p("visible.txt")));
    {
        std::lock_guard lock(log.mutex);
        EXPECT_FALSE(log.saw((home.home() / ".netrc").string()));
        EXPECT_FALSE(log.saw((home.home() / ".ssh/known_hosts").string()));
        EXPECT_EQ(log.events.front()["rid"], rid);
    }
    // A folder made after the watch began is watched too.
    stdfs::create_directories(home.home() / "proj/later");
    ASSERT_TRUE(log.wait_for(p("later")));
    TempHome::write(home.home() / "proj/later/f.txt", "f");
    ASSERT_TRUE(log.wait_for(p("later/f.txt")));

    ok("unwatch", {{"rid", rid}});
    EXPECT_FALSE(fs("unwatch", Json{{"rid", rid}}).ok);
}

TEST_F(FsPluginTest, WatchWithADelayGathersChanges) {
    EventLog log;
    log.attach(*app);
    auto rid = ok("watch", {{"paths", {p("")}}, {"options", {{"delayMs", 50}}}});
    TempHome::write(home.home() / "proj/one.txt", "1");
    TempHome::write(home.home() / "proj/two.txt", "2");
    ASSERT_TRUE(log.wait_for(p("two.txt")));
    {
        std::lock_guard lock(log.mutex);
        for (const auto& e : log.events) {
            EXPECT_TRUE(e["kind"].is_string());
            EXPECT_EQ(e["rid"], rid);
        }
    }
    ok("unwatch", {{"rid", rid}});  // before the log goes: no event may reach it after
}

namespace {

// How many inotify instances this process holds: each watch holds one.
int inotify_instances() {
    int count = 0;
    for (const auto& e : stdfs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = stdfs::read_symlink(e.path(), ec);
        if (!ec && target == "anon_inode:inotify") ++count;
    }
    return count;
}

}  // namespace

TEST_F(FsPluginTest, OnePageHoldsABoundedNumberOfWatches) {
    const int before = inotify_instances();
    std::vector<Json> rids;
    for (int i = 0; i < 64; ++i) rids.push_back(ok("watch", {{"paths", {p("")}}}));
    EXPECT_EQ(inotify_instances(), before + 64);
    auto refused = fs("watch", Json{{"paths", {p("")}}});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.body.find("already holds 64 watches"), std::string::npos) << refused.body;
    EXPECT_EQ(inotify_instances(), before + 64);  // the refused one holds nothing
    // Stopping one makes room for one.
    ok("unwatch", {{"rid", rids.back()}});
    rids.pop_back();
    rids.push_back(ok("watch", {{"paths", {p("")}}}));
    EXPECT_FALSE(fs("watch", Json{{"paths", {p("")}}}).ok);
}

TEST_F(FsPluginTest, APageThatResetsReleasesItsWatches) {
    EventLog log;
    log.attach(*app);
    const int before = inotify_instances();
    std::vector<Json> rids;
    for (int i = 0; i < 3; ++i) rids.push_back(ok("watch", {{"paths", {p("")}}}));
    EXPECT_EQ(inotify_instances(), before + 3);

    // Another window's page going away leaves these alone.
    app->reset_page(korvel::shell::PageReset{"preview"});
    EXPECT_EQ(inotify_instances(), before + 3);

    app->reset_page(korvel::shell::PageReset{"main"});
    EXPECT_EQ(inotify_instances(), before);
    for (const auto& rid : rids) {
        auto reply = fs("unwatch", Json{{"rid", rid}});
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.body.find("no watch"), std::string::npos) << reply.body;
    }
    // The new page starts with a full allowance, and what the old watches saw is not reported:
    // the change in proj comes first, so had it been reported it would be in the log before
    // the one the test waits for.
    stdfs::create_directories(home.home() / "later");
    log.attach(*app);  // the reset forgot the page's listeners too
    auto fresh = ok("watch", {{"paths", {(home.home() / "later").string()}}});
    TempHome::write(home.home() / "proj/unseen.txt", "u");
    TempHome::write(home.home() / "later/seen.txt", "s");
    ASSERT_TRUE(log.wait_for((home.home() / "later/seen.txt").string()));
    {
        std::lock_guard lock(log.mutex);
        EXPECT_FALSE(log.saw(p("unseen.txt")));
        for (const auto& e : log.events) EXPECT_EQ(e["rid"], fresh);
    }
    ok("unwatch", {{"rid", fresh}});  // before the log goes: no event may reach it after
}
