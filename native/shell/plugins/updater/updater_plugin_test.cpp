// The updater plugin against a feed on 127.0.0.1, as a test start points the cloud origin there,
// with packages signed at test time by the minisign tool.
#include "updater_plugin.hpp"
#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/soup_server_thread.hpp"
#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"
#include "minisign.hpp"
#include "package_install.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <map>
#include <mutex>

namespace korvel::updater {
namespace {

namespace fs = std::filesystem;
using testkit::TempHome;

// Plain HTTP on 127.0.0.1, on its own thread and main context; answers are set per path.
class LoopbackFeed {
public:
    // The three callbacks create the server, make it listen and answer a request. `origin_` is
    // built last, because the port is known only once the server is listening.
    LoopbackFeed()
        : server_([] { return shell::GObjectPtr<SoupServer>(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr))); },
                  [](SoupServer* server, GError** error) {
                      GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
                      // Port 0 lets the system pick a free one, so tests running at the same time
                      // do not compete for a fixed port.
                      GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
                      // The socket address keeps its own reference to the loopback address, so
                      // this one can be dropped before listening.
                      g_object_unref(loopback);
                      const bool listening = soup_server_listen(server, address, SoupServerListenOptions(0), error);
                      g_object_unref(address);
                      return listening;
                  },
                  [this](SoupServerMessage* message, const char* path) { respond(message, path); }),
          origin_("http://127.0.0.1:" + std::to_string(server_.port())) {}
    const std::string& origin() const { return origin_; }
    void answer(const std::string& path, guint status, std::string body) {
        // Answers are set on the test's thread and read on the server's, so each access to the two
        // maps takes this lock.
        std::lock_guard lock(mutex_);
        answers_[path] = {status, std::move(body)};
    }
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        // For a path that was not asked for, [] adds a zero and returns it, so a test can expect 0
        // without a special case.
        return hits_[path];
    }

private:
    void respond(SoupServerMessage* message, const char* path) {
        std::lock_guard lock(mutex_);
        // Counted before the lookup, so a request that ends in 404 is a hit as well.
        ++hits_[path];
        auto found = answers_.find(path);
        if (found == answers_.end()) return soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        soup_server_message_set_status(message, found->second.first, nullptr);
        // SOUP_MEMORY_COPY makes libsoup take its own copy while the lock is held; a later
        // `answer` may replace the string before the response has been sent.
        if (!found->second.second.empty())
            soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                             found->second.second.data(), found->second.second.size());
    }

    // The mutex and both maps are declared ahead of `server_`, so they exist before the first
    // request can come in and are destroyed after the server has gone.
    std::mutex mutex_;
    std::map<std::string, std::pair<guint, std::string>> answers_;
    std::map<std::string, int> hits_;
    testkit::SoupServerThread server_;
    std::string origin_;
};

std::string base64(const std::string& path) {
    const std::string out = path + ".b64";
    // With -w0 the output is one line without breaks, and so fits a JSON string or a configuration
    // value as it is.
    const std::string command = "base64 -w0 '" + path + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("base64 failed");
    return TempHome::read(out);
}

// Each test gets its own temp home, key pair, signed package, old install and feed, so nothing is
// carried over between tests.
class UpdaterPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // -W makes a key without a password; otherwise minisign would ask for one and the test
        // would wait for input.
        const std::string keys = "minisign -G -W -q -p '" + path("key.pub") + "' -s '" + path("key.sec") +
                                 "' >/dev/null";
        ASSERT_EQ(std::system(keys.c_str()), 0);
        TempHome::write(dir_.root() / "make.py",
                        "import io, tarfile, sys\nt = tarfile.open(sys.argv[1], 'w:gz')\n"
                        "data = b'new binary'\ni = tarfile.TarInfo('korvel'); i.size = len(data); i.mode = 0o755\n"
                        "t.addfile(i, io.BytesIO(data))\nt.close()\n");
        const std::string make = "python3 '" + path("make.py") + "' '" + path("package.tar.gz") + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        // Signing needs both the key and the package made above. The comment names 0.3.4, which is
        // also the version `call` sends unless told otherwise.
        sign("version:0.3.4 target:linux arch:x86_64", "package.tar.gz.minisig");
        // The bytes are kept in memory, so a test can serve an altered copy while the signed file
        // stays as it is.
        package_ = TempHome::read(path("package.tar.gz"));
        TempHome::write(install() / "korvel", "old binary");
    }

    // Signs the package with `comment` as its trusted comment into the file `out`.
    void sign(const std::string& comment, const std::string& out) const {
        // The comment is quoted for the shell, so blanks and tabs between its fields arrive
        // unchanged.
        const std::string command = "minisign -S -q -s '" + path("key.sec") + "' -t '" + comment + "' -x '" +
                                    path(out) + "' -m '" + path("package.tar.gz") + "'";
        // A failed ASSERT leaves just this helper; the test that called it goes on.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string path(const std::string& name) const { return (dir_.root() / name).string(); }
    fs::path install() const { return dir_.root() / "app"; }

    std::unique_ptr<shell::App> app(bool with_key = true) {
        auto ctx = testkit::context_allowing({"updater|check", "updater|download_and_install"});
        // Makes plain http acceptable for this one origin. Without it every address the feed
        // serves would be refused for not being https.
        ctx.config.cloud_origin = feed_.origin();
        ctx.config.updater.endpoints = {feed_.origin() + "/api/updates/{{target}}/{{arch}}/{{current_version}}"};
        // The key is the base64 of the whole public key file, the form that the plugin decodes.
        // Without a key the field stays empty and both commands refuse.
        if (with_key) ctx.config.updater.pubkey = base64(path("key.pub"));
        auto made = testkit::make_app(std::move(ctx));
        made->add_plugin(make_updater_plugin(InstallLocation{install(), "korvel"}));
        return made;
    }

    // `version` is what the feed claims, and the signature file is chosen apart from it, so a test
    // can make the two disagree. A second call replaces the earlier feed.
    void offer(const std::string& version, const std::string& package_path = "/packages/korvel.tar.gz",
               const std::string& signature_file = "package.tar.gz.minisig") {
        const shell::Json feed = {{"version", version},
                                  {"date", "2026-12-17"},
                                  {"body", "notes"},
                                  {"url", feed_.origin() + package_path},
                                  {"signature", base64(path(signature_file))}};
        feed_.answer(kFeedPath, 200, feed.dump());
    }

    // The version is sent with `check` too, whose handler does not read its arguments.
    static shell::Reply call(shell::App& app, const std::string& command, const std::string& version = "0.3.4") {
        return testkit::call(app, "plugin:updater|" + command, shell::Json{{"version", version}});
    }

    // What the endpoint in `app` becomes for a linux x86_64 build that runs 0.3.3. A request for
    // another path would get a 404.
    static constexpr const char* kFeedPath = "/api/updates/linux/x86_64/0.3.3";
    TempHome dir_;
    LoopbackFeed feed_;
    std::string package_;
};

TEST_F(UpdaterPluginTest, ChecksTheFeedAndInstallsOnlyAVerifiedNewerPackage) {
    auto updater = app();
    feed_.answer(kFeedPath, 204, "");
    auto none = call(*updater, "check");
    ASSERT_TRUE(none.ok) << none.body;
    EXPECT_TRUE(testkit::reply_value(none).is_null());
    // No check has stored an offer so far, so the version is not in the table and nothing is
    // requested.
    EXPECT_FALSE(call(*updater, "download_and_install").ok);

    // The signature still names 0.3.4, yet the answer is null and not an error: 0.3.3 is no newer
    // than the running version, and the check ends there.
    offer("0.3.3");
    EXPECT_TRUE(testkit::reply_value(call(*updater, "check")).is_null());

    offer("0.3.4");
    auto found = call(*updater, "check");
    ASSERT_TRUE(found.ok) << found.body;
    EXPECT_EQ(
        testkit::reply_value(found),
        (shell::Json{{"version", "0.3.4"}, {"currentVersion", "0.3.3"}, {"date", "2026-12-17"}, {"body", "notes"}}));

    // One flipped byte: refused before anything is unpacked.
    std::string flipped = package_;
    // Flips the lowest bit of the middle byte. The length stays the same, so the signature has to
    // catch it.
    flipped[flipped.size() / 2] ^= 1;
    feed_.answer("/packages/korvel.tar.gz", 200, flipped);
    auto refused = call(*updater, "download_and_install");
    ASSERT_FALSE(refused.ok);
    EXPECT_NE(refused.body.find("does not match"), std::string::npos) << refused.body;
    EXPECT_EQ(TempHome::read(install() / "korvel"), "old binary");
    // No staging folder means that unpacking did not even begin.
    EXPECT_FALSE(fs::exists(staging_folder(install())));

    // A later check that finds nothing leaves the offered update installable.
    feed_.answer(kFeedPath, 204, "");
    // Null again, while the offer of 0.3.4 from the earlier check stays in the table for the
    // install below.
    EXPECT_TRUE(testkit::reply_value(call(*updater, "check")).is_null());
    feed_.answer("/packages/korvel.tar.gz", 200, package_);
    auto installed = call(*updater, "download_and_install");
    ASSERT_TRUE(installed.ok) << installed.body;
    EXPECT_EQ(TempHome::read(install() / "korvel"), "new binary");
}

// The feed's version is not signed: a genuine older release offered under a higher number is
// refused by what its signature names, and nothing is downloaded or changed.
TEST_F(UpdaterPluginTest, AnOlderSignedReleaseOfferedAsNewerIsRefused) {
    // One plugin serves all the cases. As each check is refused, nothing is stored, and the
    // install of 9.9.9 fails because no such version was offered.
    auto updater = app();
    struct Case {
        const char* comment;
        const char* error;
    };
    // The first row is the plain case: a release signed as 0.3.0 and offered as 9.9.9. In the
    // others the version is missing, stands twice, or is right while the target or arch is
    // another.
    const Case cases[] = {
        {"version:0.3.0 target:linux arch:x86_64", "the signature is for version 0.3.0, not the offered 9.9.9"},
        {"timestamp:1 file:korvel.tar.gz hashed", "names no version"},
        {"version:9.9.9 target:windows arch:x86_64", "is for windows x86_64, not linux x86_64"},
        {"version:9.9.9 target:linux arch:aarch64", "is for linux aarch64, not linux x86_64"},
        {"version:9.9.9 version:0.3.0 target:linux arch:x86_64", "names its version twice"},
    };
    for (const auto& c : cases) {
        // Signed with the right key over the same package, so the signature itself verifies and
        // the comment is the one thing that can be refused.
        sign(c.comment, "offered.minisig");
        offer("9.9.9", "/packages/korvel.tar.gz", "offered.minisig");
        // The genuine package is served, so a download that got through would install it and be
        // seen in the binary's content below.
        feed_.answer("/packages/korvel.tar.gz", 200, package_);
        auto checked = call(*updater, "check");
        ASSERT_FALSE(checked.ok) << c.comment;
        EXPECT_NE(checked.body.find("the offer of 9.9.9 was refused"), std::string::npos) << checked.body;
        EXPECT_NE(checked.body.find(c.error), std::string::npos) << c.comment << ": " << checked.body;
        auto refused = call(*updater, "download_and_install", "9.9.9");
        ASSERT_FALSE(refused.ok) << c.comment;
        EXPECT_EQ(TempHome::read(install() / "korvel"), "old binary") << c.comment;
        EXPECT_FALSE(fs::exists(staging_folder(install()))) << c.comment;
    }
    // Counted over all the cases: none of the refused offers led to a request for the package.
    EXPECT_EQ(feed_.hits("/packages/korvel.tar.gz"), 0);

    // Signed for what it is, the same package installs.
    sign("timestamp:1\tversion:9.9.9\ttarget:linux\tarch:x86_64", "offered.minisig");
    offer("9.9.9", "/packages/korvel.tar.gz", "offered.minisig");
    ASSERT_TRUE(call(*updater, "check").ok);
    auto installed = call(*updater, "download_and_install", "9.9.9");
    ASSERT_TRUE(installed.ok) << installed.body;
    EXPECT_EQ(TempHome::read(install() / "korvel"), "new binary");
}

// Calls the check directly, without feed or key, so each rule can be met with a comment written
// for it.
TEST(SignedRelease, TheCommentMustNameTheOfferedNewerReleaseOfThisTargetAndArch) {
    struct Case {
        const char* comment;
        const char* offered;
        const char* error;  // nullptr: accepted
    };
    // The order of the tests decides which error appears. "latest" is signed and offered alike, so
    // it passes the comparison and fails as a version. "version 0.3.4" has no colon, so both words
    // are skipped and no version is found. "0.3.4x" differs from the offered text and is refused
    // before it is parsed.
    const Case cases[] = {
        {"version:0.3.4 target:linux arch:x86_64", "0.3.4", nullptr},
        {"timestamp:17\tfile:korvel.tar.gz\thashed\tversion:0.3.4\ttarget:linux\tarch:x86_64", "0.3.4", nullptr},
        {"version:0.3.0 target:linux arch:x86_64", "9.9.9", "is for version 0.3.0, not the offered 9.9.9"},
        {"version:0.3.3 target:linux arch:x86_64", "0.3.3", "0.3.3 is not newer than 0.3.3"},
        {"version:0.3.2 target:linux arch:x86_64", "0.3.2", "0.3.2 is not newer than 0.3.3"},
        {"version:latest target:linux arch:x86_64", "latest", "not valid"},
        {"version:0.3.4 arch:x86_64", "0.3.4", "names no target"},
        {"version:0.3.4 target:linux", "0.3.4", "names no arch"},
        {"", "0.3.4", "names no version"},
        {"version 0.3.4", "0.3.4", "names no version"},
        {"version:0.3.4 target:linux arch:x86_64 arch:aarch64", "0.3.4", "names its arch twice"},
        {"version:0.3.4x target:linux arch:x86_64", "0.3.4", "not the offered 0.3.4"},
    };
    for (const auto& c : cases) {
        auto checked = check_signed_release(c.comment, c.offered, "0.3.3", "linux", "x86_64");
        if (!c.error) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // read from an accepted result.
            EXPECT_TRUE(checked.ok()) << c.comment << ": " << checked.error().message;
        } else {
            // Ends the test on a wrongly accepted comment, because the next line reads an error
            // that would not be there.
            ASSERT_FALSE(checked.ok()) << c.comment;
            EXPECT_NE(checked.error().message.find(c.error), std::string::npos)
                << c.comment << ": " << checked.error().message;
        }
    }
}

TEST_F(UpdaterPluginTest, RefusesFeedsThatAreNotHttpsOrTheLoopbackOrigin) {
    auto updater = app();
    offer("0.3.4", "/packages/korvel.tar.gz");
    // The package named on another host over plain http.
    const shell::Json feed = {{"version", "0.3.4"},
                              {"url", "http://example.invalid/korvel.tar.gz"},
                              {"signature", base64(path("package.tar.gz.minisig"))}};
    feed_.answer(kFeedPath, 200, feed.dump());
    // The check passes: the feed came from the loopback origin and the signature names 0.3.4. The
    // package's address is not judged until the download.
    ASSERT_TRUE(call(*updater, "check").ok);
    auto refused = call(*updater, "download_and_install");
    ASSERT_FALSE(refused.ok);
    // The error has to name https. That host could not be reached anyway, and this tells a refusal
    // by the address rule from a failed connection.
    EXPECT_NE(refused.body.find("https"), std::string::npos) << refused.body;
    EXPECT_EQ(TempHome::read(install() / "korvel"), "old binary");
}

TEST_F(UpdaterPluginTest, FailsWithoutAKeyOrWithABadAnswer) {
    auto keyless = app(false);
    offer("0.3.4");
    auto failed = call(*keyless, "check");
    ASSERT_FALSE(failed.ok);
    EXPECT_NE(failed.body.find("no update configuration"), std::string::npos) << failed.body;
    // The missing key is noticed before any request, so the feed is not asked at all.
    EXPECT_EQ(feed_.hits(kFeedPath), 0);

    auto updater = app();
    // Each answer fails at a later step: the first is no JSON, the second lacks url and signature,
    // and the third has all its fields but a version that does not parse. Its "x" and "y" are
    // therefore not looked at.
    for (const std::string& bad : {std::string("not json"), std::string(R"({"version":"0.3.4"})"),
                                   std::string(R"({"version":"latest","url":"x","signature":"y"})")}) {
        feed_.answer(kFeedPath, 200, bad);
        EXPECT_FALSE(call(*updater, "check").ok) << bad;
    }
    // Neither 204 nor 200, so the check reports the status as an error instead of taking the empty
    // body for no update.
    feed_.answer(kFeedPath, 500, "");
    EXPECT_FALSE(call(*updater, "check").ok);
}

}  // namespace
}  // namespace korvel::updater
