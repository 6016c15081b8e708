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
    LoopbackFeed()
        : server_([] { return shell::GObjectPtr<SoupServer>(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr))); },
                  [](SoupServer* server, GError** error) {
                      GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
                      GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
                      g_object_unref(loopback);
                      const bool listening = soup_server_listen(server, address, SoupServerListenOptions(0), error);
                      g_object_unref(address);
                      return listening;
                  },
                  [this](SoupServerMessage* message, const char* path) { respond(message, path); }),
          origin_("http://127.0.0.1:" + std::to_string(server_.port())) {}
    const std::string& origin() const { return origin_; }
    void answer(const std::string& path, guint status, std::string body) {
        std::lock_guard lock(mutex_);
        answers_[path] = {status, std::move(body)};
    }
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }

private:
    void respond(SoupServerMessage* message, const char* path) {
        std::lock_guard lock(mutex_);
        ++hits_[path];
        auto found = answers_.find(path);
        if (found == answers_.end()) return soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        soup_server_message_set_status(message, found->second.first, nullptr);
        if (!found->second.second.empty())
            soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                             found->second.second.data(), found->second.second.size());
    }

    std::mutex mutex_;
    std::map<std::string, std::pair<guint, std::string>> answers_;
    std::map<std::string, int> hits_;
    testkit::SoupServerThread server_;
    std::string origin_;
};

std::string base64(const std::string& path) {
    const std::string out = path + ".b64";
    const std::string command = "base64 -w0 '" + path + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("base64 failed");
    return TempHome::read(out);
}

class UpdaterPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string keys = "minisign -G -W -q -p '" + path("key.pub") + "' -s '" + path("key.sec") +
                                 "' >/dev/null";
        ASSERT_EQ(std::system(keys.c_str()), 0);
        TempHome::write(dir_.root() / "make.py",
                        "import io, tarfile, sys\nt = tarfile.open(sys.argv[1], 'w:gz')\n"
                        "data = b'new binary'\ni = tarfile.TarInfo('korvel'); i.size = len(data); i.mode = 0o755\n"
                        "t.addfile(i, io.BytesIO(data))\nt.close()\n");
        const std::string make = "python3 '" + path("make.py") + "' '" + path("package.tar.gz") + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const std::string sign = "minisign -S -q -s '" + path("key.sec") + "' -m '" + path("package.tar.gz") + "'";
        ASSERT_EQ(std::system(sign.c_str()), 0);
        package_ = TempHome::read(path("package.tar.gz"));
        TempHome::write(install() / "korvel", "old binary");
    }

    std::string path(const std::string& name) const { return (dir_.root() / name).string(); }
    fs::path install() const { return dir_.root() / "app"; }

    std::unique_ptr<shell::App> app(bool with_key = true) {
        auto ctx = testkit::context_allowing({"updater|check", "updater|download_and_install"});
        ctx.config.cloud_origin = feed_.origin();
        ctx.config.updater.endpoints = {feed_.origin() + "/api/updates/{{target}}/{{arch}}/{{current_version}}"};
        if (with_key) ctx.config.updater.pubkey = base64(path("key.pub"));
        auto made = testkit::make_app(std::move(ctx));
        made->add_plugin(make_updater_plugin(InstallLocation{install(), "korvel"}));
        return made;
    }

    void offer(const std::string& version, const std::string& package_path = "/packages/korvel.tar.gz") {
        const shell::Json feed = {{"version", version},
                                  {"date", "2026-12-17"},
                                  {"body", "notes"},
                                  {"url", feed_.origin() + package_path},
                                  {"signature", base64(path("package.tar.gz.minisig"))}};
        feed_.answer(kFeedPath, 200, feed.dump());
    }

    static shell::Reply call(shell::App& app, const std::string& command) {
        return testkit::call(app, "plugin:updater|" + command, shell::Json{{"version", "0.3.4"}});
    }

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
    EXPECT_FALSE(call(*updater, "download_and_install").ok);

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
    flipped[flipped.size() / 2] ^= 1;
    feed_.answer("/packages/korvel.tar.gz", 200, flipped);
    auto refused = call(*updater, "download_and_install");
    ASSERT_FALSE(refused.ok);
    EXPECT_NE(refused.body.find("does not match"), std::string::npos) << refused.body;
    EXPECT_EQ(TempHome::read(install() / "korvel"), "old binary");
    EXPECT_FALSE(fs::exists(staging_folder(install())));

    // A later check that finds nothing leaves the offered update installable.
    feed_.answer(kFeedPath, 204, "");
    EXPECT_TRUE(testkit::reply_value(call(*updater, "check")).is_null());
    feed_.answer("/packages/korvel.tar.gz", 200, package_);
    auto installed = call(*updater, "download_and_install");
    ASSERT_TRUE(installed.ok) << installed.body;
    EXPECT_EQ(TempHome::read(install() / "korvel"), "new binary");
}

TEST_F(UpdaterPluginTest, RefusesFeedsThatAreNotHttpsOrTheLoopbackOrigin) {
    auto updater = app();
    offer("0.3.4", "/packages/korvel.tar.gz");
    // The package named on another host over plain http.
    const shell::Json feed = {{"version", "0.3.4"},
                              {"url", "http://example.invalid/korvel.tar.gz"},
                              {"signature", base64(path("package.tar.gz.minisig"))}};
    feed_.answer(kFeedPath, 200, feed.dump());
    ASSERT_TRUE(call(*updater, "check").ok);
    auto refused = call(*updater, "download_and_install");
    ASSERT_FALSE(refused.ok);
    EXPECT_NE(refused.body.find("https"), std::string::npos) << refused.body;
    EXPECT_EQ(TempHome::read(install() / "korvel"), "old binary");
}

TEST_F(UpdaterPluginTest, FailsWithoutAKeyOrWithABadAnswer) {
    auto keyless = app(false);
    offer("0.3.4");
    auto failed = call(*keyless, "check");
    ASSERT_FALSE(failed.ok);
    EXPECT_NE(failed.body.find("no update configuration"), std::string::npos) << failed.body;
    EXPECT_EQ(feed_.hits(kFeedPath), 0);

    auto updater = app();
    for (const std::string& bad : {std::string("not json"), std::string(R"({"version":"0.3.4"})"),
                                   std::string(R"({"version":"latest","url":"x","signature":"y"})")}) {
        feed_.answer(kFeedPath, 200, bad);
        EXPECT_FALSE(call(*updater, "check").ok) << bad;
    }
    feed_.answer(kFeedPath, 500, "");
    EXPECT_FALSE(call(*updater, "check").ok);
}

}  // namespace
}  // namespace korvel::updater
