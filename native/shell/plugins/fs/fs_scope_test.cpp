// The file-system scope as the page meets it: every case goes through the real dispatcher
// with the application's own compiled-in grants and scope.
#include "fs_scope.hpp"
#include "fs_plugin.hpp"
#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace korvel;
using testkit::TempHome;
using shell::Json;
namespace stdfs = std::filesystem;

namespace {

// Locations below the home folder that must be refused. SetUp writes "secret" to each one, so a
// read that fails cannot be put down to a missing file.
const char* kDeniedFiles[] = {
    ".ssh/id_ed25519",
    ".aws/credentials",
    ".gnupg/pubring.kbx",
    ".config/gh/hosts.yml",
    ".config/gcloud/adc",
    ".kube/config",
    ".docker/config.json",
    ".netrc",
    ".npmrc",
    ".git-credentials",
    ".pgpass",
    ".claude/settings.json",
    ".claude.json",
    ".codex/auth.json",
    ".azure/tokens",
    ".oci/config",
    ".config/git/credentials",
};

// Gives each test its own home tree, with allowed files, denied files and links between them, and
// an app that has the file-system plugin. Tests change the tree freely, since gtest builds a new
// fixture for each.
class FsScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : kDeniedFiles) TempHome::write(home.home() / f, "secret");
        TempHome::write(home.home() / "proj/a.txt", "hello");
        TempHome::write(home.home() / ".docker/daemon.json", "{}");
        TempHome::write(home.home() / ".config/other/x", "x");
        TempHome::write(home.home() / ".config/git/config", "[user]");
        TempHome::write(home.root() / "outside/b.txt", "outside");
        // The links lie in proj, which is allowed, so a refusal can only come from where they
        // lead.
        stdfs::create_symlink(home.home() / ".ssh", home.home() / "proj/keys");
        stdfs::create_symlink(home.home() / ".netrc", home.home() / "proj/netrc");
        stdfs::create_symlink("../../.aws/new-key", home.home() / "proj/sub-link");
        stdfs::create_directories(home.home() / "proj/deep");
        // SetUp does not create authorized_keys, so this link dangles. A resolver that gave up on
        // a missing target and judged the link's own place would let a write create the file in
        // .ssh.
        stdfs::create_symlink(home.home() / ".ssh/authorized_keys", home.home() / "proj/dangling");
        // outside lies beside the home folder: no denial is needed there, as no allowance is meant
        // to reach it.
        stdfs::create_symlink(home.root() / "outside", home.home() / "proj/out");
        app = testkit::make_app(shell::generate_context());
        app->add_plugin(fs_plugin::make_fs_plugin());
    }
    shell::Reply fs(const std::string& command, Json args) { return testkit::call(*app, "plugin:fs|" + command, args); }
    // h("") yields the home folder with a trailing slash, because appending an empty path adds a
    // separator. Tests use that to name home itself.
    std::string h(const std::string& rest) const { return (home.home() / rest).string(); }

    // Declared before app, so the app is destroyed first, while the tree still stands.
    TempHome home;
    std::unique_ptr<shell::App> app;
};

}  // namespace

TEST_F(FsScopeTest, EveryDeniedLocationIsRefusedAndItsNeighboursAreNot) {
    for (const char* f : kDeniedFiles) {
        auto reply = fs("read_text_file", {{"path", h(f)}});
        EXPECT_FALSE(reply.ok) << f;
        // A failed reply alone could also come from a read error; the text shows that the path was
        // refused.
        EXPECT_NE(reply.body.find("is refused"), std::string::npos) << f << ": " << reply.body;
    }
    // Neighbours of denied places: .docker/daemon.json sits next to the denied
    // .docker/config.json, and .config/git/config next to .config/git/credentials. They catch a
    // denial that has grown to the whole folder.
    for (const char* f : {"proj/a.txt", ".docker/daemon.json", ".config/other/x", ".config/git/config"})
        EXPECT_TRUE(fs("read_text_file", {{"path", h(f)}}).ok) << f;
}

TEST_F(FsScopeTest, ScopeTable) {
    // The application-data folder is made first, so the write into it below depends on the scope
    // and not on a missing folder.
    const std::string data = (home.data() / "io.korvel.space").string();
    stdfs::create_directories(data);
    stdfs::remove_all(home.home() / ".azure");  // so that creating it is tried afresh
    struct Case {
        const char* what;
        std::string command;
        Json args;
        bool ok;
    };
    // The rows run in order on one tree, so a refused row must change nothing or it would disturb
    // the rows after it. In "proj/nope/../../.ssh/planted" the missing "nope" is kept as written,
    // the first ".." cancels it and the second leaves proj, which gives .ssh/planted. The rows on
    // .config name a folder that is not denied itself but holds denied entries, so they need a
    // check of what lies below.
    const Case cases[] = {
        {"allowed file under home", "read_text_file", {{"path", h("proj/a.txt")}}, true},
        {"the home folder itself", "read_dir", {{"path", h("")}}, true},
        {"a file in the application-data folder",
         "write_text_file",
         {{"path", data + "/x.json"}, {"data", "{}"}},
         true},
        {"a denied folder itself", "read_dir", {{"path", h(".ssh")}}, false},
        {"creating a denied folder", "mkdir", {{"path", h(".azure")}, {"options", {{"recursive", true}}}}, false},
        {"through ..", "read_text_file", {{"path", h("proj/../.ssh/id_ed25519")}}, false},
        {"through .. past a missing folder",
         "write_text_file",
         {{"path", h("proj/nope/../../.ssh/planted")}, {"data", "x"}},
         false},
        {"through a link to a denied folder", "read_text_file", {{"path", h("proj/keys/id_ed25519")}}, false},
        {"listing through that link", "read_dir", {{"path", h("proj/keys")}}, false},
        {"a link to a denied file", "read_text_file", {{"path", h("proj/netrc")}}, false},
        {"writing through a link that does not resolve yet",
         "write_text_file",
         {{"path", h("proj/dangling")}, {"data", "ssh-ed25519 AAAA"}},
         false},
        {"a relative link climbing into a denied folder",
         "write_text_file",
         {{"path", h("proj/deep/../sub-link")}, {"data", "x"}},
         false},
        {"exists on a denied file", "exists", {{"path", h(".netrc")}}, false},
        {"watching a denied folder", "watch", {{"paths", {h(".gnupg")}}}, false},
        {"rename out of a denied folder",
         "rename",
         {{"oldPath", h(".ssh/id_ed25519")}, {"newPath", h("proj/k")}},
         false},
        {"rename into a denied folder", "rename", {{"oldPath", h("proj/a.txt")}, {"newPath", h(".ssh/a.txt")}}, false},
        {"rename of a folder that holds a denied one",
         "rename",
         {{"oldPath", h(".config")}, {"newPath", h("cfg")}},
         false},
        {"rename of a folder onto a denied folder", "rename", {{"oldPath", h("proj")}, {"newPath", h(".kube")}}, false},
        {"recursive remove of an ancestor",
         "remove",
         {{"path", h(".config")}, {"options", {{"recursive", true}}}},
         false},
        {"recursive remove of home", "remove", {{"path", h("")}, {"options", {{"recursive", true}}}}, false},
        {"remove of a denied file", "remove", {{"path", h(".pgpass")}}, false},
        {"a folder outside home", "read_dir", {{"path", (home.root() / "outside").string()}}, false},
        {"a file outside home", "read_text_file", {{"path", (home.root() / "outside/b.txt").string()}}, false},
        {"outside home through a link", "read_text_file", {{"path", h("proj/out/b.txt")}}, false},
        {"a relative path", "read_text_file", {{"path", "proj/a.txt"}}, false},
    };
    for (const auto& c : cases) {
        auto reply = fs(c.command, c.args);
        EXPECT_EQ(reply.ok, c.ok) << c.what << ": " << reply.body;
    }
    // Nothing refused left a trace.
    EXPECT_FALSE(stdfs::exists(home.home() / ".ssh/planted"));
    // Would exist if the write through proj/dangling had followed the link.
    EXPECT_FALSE(stdfs::exists(home.home() / ".ssh/authorized_keys"));
    EXPECT_FALSE(stdfs::exists(home.home() / ".aws/new-key"));
    // Removed at the start of the test, so its absence shows that mkdir was refused before it made
    // anything.
    EXPECT_FALSE(stdfs::exists(home.home() / ".azure"));
    EXPECT_TRUE(stdfs::exists(home.home() / ".config/gh/hosts.yml"));
    EXPECT_TRUE(stdfs::exists(home.home() / ".ssh/id_ed25519"));
    // Survives three refused rows: its own rename into .ssh, the rename of proj onto .kube and the
    // recursive remove of home.
    EXPECT_TRUE(stdfs::exists(home.home() / "proj/a.txt"));
    EXPECT_FALSE(stdfs::exists(home.home() / "cfg"));
}

TEST_F(FsScopeTest, RemovingOrRenamingALinkActsOnTheLinkAlone) {
    // The link's own place is allowed; its target is not touched.
    EXPECT_TRUE(fs("remove", {{"path", h("proj/netrc")}}).ok);
    // symlink_status looks at the link itself. Plain exists follows links, so it would also answer
    // false for a link left behind after its target was deleted.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(home.home() / "proj/netrc")));
    EXPECT_EQ(TempHome::read(home.home() / ".netrc"), "secret");
    EXPECT_TRUE(fs("rename", {{"oldPath", h("proj/keys")}, {"newPath", h("proj/keys2")}}).ok);
    // Still a link under the new name: the link was moved, not the .ssh folder it leads to.
    EXPECT_TRUE(stdfs::is_symlink(home.home() / "proj/keys2"));
    // A recursive remove of a folder holding a link into a denied folder removes the link only.
    EXPECT_TRUE(fs("remove", {{"path", h("proj")}, {"options", {{"recursive", true}}}}).ok);
    // proj still held keys2 and out at this point. A removal that went through them would have
    // emptied .ssh and outside, which the next two checks rule out.
    EXPECT_FALSE(stdfs::exists(home.home() / "proj"));
    EXPECT_TRUE(stdfs::exists(home.home() / ".ssh/id_ed25519"));
    EXPECT_TRUE(stdfs::exists(home.root() / "outside/b.txt"));
}

TEST_F(FsScopeTest, ADeniedFolderThatIsItselfALinkStaysDenied) {
    // ~/.kube moved into a dotfiles folder and linked back: its real place is denied too.
    stdfs::create_directories(home.home() / "dotfiles");
    stdfs::rename(home.home() / ".kube", home.home() / "dotfiles/kube");
    stdfs::create_symlink(home.home() / "dotfiles/kube", home.home() / ".kube");
    // This path does not contain ".kube", so comparing it with the denial as written would admit
    // it; the denial has to be resolved through the link as well. The link is also newer than the
    // app built in SetUp, so a denial resolved once at that time would still name the old place.
    auto reply = fs("read_text_file", {{"path", h("dotfiles/kube/config")}});
    EXPECT_FALSE(reply.ok) << reply.body;
    EXPECT_TRUE(fs("read_dir", {{"path", h("dotfiles")}}).ok);
    // Listing dotfiles is fine, but removing it whole would take the denied kube folder along.
    EXPECT_FALSE(fs("remove", {{"path", h("dotfiles")}, {"options", {{"recursive", true}}}}).ok);
}

TEST_F(FsScopeTest, ADenialCoversWhatLiesBelowADeniedName) {
    // A denied file's name cannot be taken as a folder and filled.
    stdfs::remove(home.home() / ".npmrc");
    for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
             {"mkdir", {{"path", h(".npmrc/x")}, {"options", {{"recursive", true}}}}},
             {"write_text_file", {{"path", h(".npmrc/x")}, {"data", "x"}}},
             {"read_dir", {{"path", h(".git-credentials/x")}}}}) {
        auto reply = fs(command, args);
        EXPECT_FALSE(reply.ok) << command;
        // .git-credentials is a regular file, so listing something below it fails in any case.
        // Only the message proves that the scope stopped it.
        EXPECT_NE(reply.body.find("is refused"), std::string::npos) << command << ": " << reply.body;
    }
    // A recursive mkdir would have made .npmrc as a folder on its way to .npmrc/x.
    EXPECT_FALSE(stdfs::exists(home.home() / ".npmrc"));
}

TEST_F(FsScopeTest, APipeIsRefusedInsteadOfBlocking) {
    // The pipe has no other end, and a plain open of it would wait for one forever. It lies in an
    // allowed folder, so the refusal must come from the file type and not from the scope.
    ASSERT_EQ(::mkfifo((home.home() / "proj/pipe").c_str(), 0600), 0);
    for (const char* command : {"read_text_file", "read_file"}) {
        auto reply = fs(command, {{"path", h("proj/pipe")}});
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.body.find("not a regular file"), std::string::npos) << reply.body;
    }
    // A non-blocking open for writing fails with ENXIO when a pipe has no reader, yet the page
    // must get the same message as for reading.
    auto write = fs("write_text_file", {{"path", h("proj/pipe")}, {"data", "x"}});
    EXPECT_FALSE(write.ok);
    EXPECT_NE(write.body.find("not a regular file"), std::string::npos) << write.body;
}

TEST(ScopeGlob, SegmentRules) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    };
    const Case cases[] = {
        {"/h/.ssh/**", "/h/.ssh", true},  {"/h/.ssh/**", "/h/.ssh/a/b", true},    {"/h/.ssh/**", "/h/.sshx", false},
        {"/h/.ssh/**", "/h", false},      {"/h/*.json", "/h/.claude.json", true}, {"/h/*.json", "/h/a/b.json", false},
        {"/h/.netrc", "/h/.netrc", true}, {"/h/.netrc", "/h/.netrc/x", false},    {"/h/**/x", "/h/x", true},
        {"/h/**/x", "/h/a/b/x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs_plugin::scope_glob_matches(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

TEST(ScopeResolve, LinksAndMissingTails) {
    TempHome home;
    stdfs::create_directories(home.home() / "real");
    stdfs::create_symlink("real", home.home() / "link");
    // Points at itself, so following it never ends in a real place.
    stdfs::create_symlink("loop", home.home() / "loop");
    using fs_plugin::LastSegment;
    using fs_plugin::resolve_path;
    // "link" becomes "real", the missing "new" is kept, ".." cancels it and "f" is added, giving
    // real/f. The expected values start from home.home(), so they hold only while that path has no
    // link in it.
    EXPECT_EQ(*resolve_path(home.home() / "link/new/../f", LastSegment::Follow), home.home() / "real/f");
    EXPECT_EQ(*resolve_path(home.home() / "link", LastSegment::Keep), home.home() / "link");
    EXPECT_EQ(*resolve_path(home.home() / "link", LastSegment::Follow), home.home() / "real");
    EXPECT_FALSE(resolve_path(home.home() / "loop/x", LastSegment::Follow));
    EXPECT_FALSE(resolve_path("relative/x", LastSegment::Follow));
    // The explicit length of 7 keeps the zero byte and "/x" in the string. C calls would stop at
    // "real", so the path checked and the path opened would differ.
    EXPECT_FALSE(resolve_path(home.home() / std::string("real\0/x", 7), LastSegment::Follow));
}
