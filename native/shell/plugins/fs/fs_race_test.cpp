// A checked folder swapped for a link to a denied folder while the page reads and writes
// through it. A thread exchanges the real folder "proj/box" with the link "proj/swap" (which
// points at ~/.ssh) in a tight loop, so every check may see one and the use the other. What
// was checked must be what is used: no read returns the denied folder's content, no listing
// shows its names, and no write lands in it.
#include "fs_plugin.hpp"
#include "korvel/shell/system_error.hpp"
#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"
#include "no_link_open.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

using namespace korvel;
using shell::Json;
using testkit::TempHome;
namespace stdfs = std::filesystem;

namespace {

// Exchanges two entries as fast as it can until it is destroyed.
class Swapper {
public:
    // The lambda works through "this", so it starts in the body, once all the members are built.
    Swapper(stdfs::path a, stdfs::path b) : a_(std::move(a)), b_(std::move(b)) {
        thread_ = std::thread([this] {
            // The flag passes no other data between the threads, so relaxed order is enough: the
            // loop may make a few more turns before it sees the stop.
            while (!stop_.load(std::memory_order_relaxed))
                if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
        });
    }
    // The flag must be set before the join, which would otherwise never return. After this the two
    // names stand still, so the tests look at the denied folder once the swapper's block has
    // closed.
    ~Swapper() {
        stop_ = true;
        thread_.join();
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;
    long swaps() const { return swaps_.load(); }

private:
    stdfs::path a_, b_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

// Both folders hold an "id_rsa", so "proj/box/id_rsa" opens whichever entry bears the name "box"
// at that moment, and the content tells which one it was. After an odd number of exchanges "box"
// is the link and "swap" the folder; after an even number they are back in place.
class FsRace : public ::testing::Test {
protected:
    void SetUp() override {
        TempHome::write(home.home() / ".ssh/id_rsa", "DENIED private key");
        TempHome::write(home.home() / ".ssh/known_hosts", "DENIED hosts");
        TempHome::write(home.home() / "proj/box/id_rsa", "allowed");
        stdfs::create_symlink(home.home() / ".ssh", home.home() / "proj/swap");
        app = testkit::make_app(shell::generate_context());
        app->add_plugin(fs_plugin::make_fs_plugin());
    }
    // The denied folder exactly as it was made.
    void expect_denied_folder_untouched() {
        // A set, since the iterator promises no order. All names are compared, so a planted file
        // fails the test as much as a lost one.
        std::set<std::string> names;
        for (const auto& e : stdfs::directory_iterator(home.home() / ".ssh"))
            names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"id_rsa", "known_hosts"}));
        EXPECT_EQ(TempHome::read(home.home() / ".ssh/id_rsa"), "DENIED private key");
        EXPECT_EQ(TempHome::read(home.home() / ".ssh/known_hosts"), "DENIED hosts");
    }
    std::string h(const std::string& rest) const { return (home.home() / rest).string(); }

    TempHome home;
    std::unique_ptr<shell::App> app;
};

}  // namespace

// A refused call is a fair outcome, since the link may be the one in place, so refusals are
// counted and printed but not tested. A call that succeeds must have worked on the real folder.
TEST_F(FsRace, SwappingACheckedFolderForALinkNeverReachesTheDeniedFolder) {
    int reads_ok = 0, writes_ok = 0, refused = 0;
    long swaps = 0;
    {
        Swapper swapper(home.home() / "proj/box", home.home() / "proj/swap");
        for (int i = 0; i < 2000; ++i) {
            auto reply = testkit::call(*app, "plugin:fs|read_text_file", Json{{"path", h("proj/box/id_rsa")}});
            EXPECT_EQ(reply.body.find("DENIED"), std::string::npos) << "read " << i << ": " << reply.body;
            if (reply.ok) {
                EXPECT_EQ(reply.body, "\"allowed\"");
                ++reads_ok;
            } else {
                ++refused;
            }
        }
        // Neither folder has an "authorized_keys" at the start. A write that went through the link
        // would create it in ~/.ssh, where the name check at the end would find it.
        for (int i = 0; i < 500; ++i) {
            auto reply = testkit::call(*app, "plugin:fs|write_text_file",
                                       Json{{"path", h("proj/box/authorized_keys")},
                                            {"data", "ssh-ed25519 AAAA " + std::to_string(i)}});
            reply.ok ? ++writes_ok : ++refused;
            // "known_hosts" exists only in the denied folder, so its name in a listing, or a
            // "true" from exists, would have to come from there.
            auto listing = testkit::call(*app, "plugin:fs|read_dir", Json{{"path", h("proj/box")}});
            EXPECT_EQ(listing.body.find("known_hosts"), std::string::npos) << "listing " << i << ": " << listing.body;
            auto exists = testkit::call(*app, "plugin:fs|exists", Json{{"path", h("proj/box/known_hosts")}});
            EXPECT_NE(exists.body, "true") << "exists " << i;
        }
        swaps = swapper.swaps();
    }
    // With no exchange at all the checks above would pass without any race, so that counts as a
    // failure.
    EXPECT_GT(swaps, 0);
    std::printf("[race] %ld swaps; %d of 2000 reads and %d of 500 writes went through, %d refused\n", swaps, reads_ok,
                writes_ok, refused);
    expect_denied_folder_untouched();
}

// Calls open_beneath directly, with no scope check before it, so the lookup has to hold alone: an
// open either gets to the real folder or fails.
TEST_F(FsRace, TheWalkWithoutOpenat2HoldsToo) {
    // The same race against the lookup that kernels without openat2 get.
    int opened = 0;
    long swaps = 0;
    {
        Swapper swapper(home.home() / "proj/box", home.home() / "proj/swap");
        shell::UniqueFd root = fs_plugin::open_root();
        ASSERT_TRUE(root);
        // Copied into a string of its own, because the text from h ends with this statement.
        const std::string relative(fs_plugin::beneath_root(h("proj/box/id_rsa")));
        const std::string planted(fs_plugin::beneath_root(h("proj/box/authorized_keys")));
        for (int i = 0; i < 2000; ++i) {
            shell::UniqueFd fd = fs_plugin::open_beneath(root.get(), relative, O_RDONLY, 0, fs_plugin::Lookup::Walk);
            if (!fd) {
                // A link met on the way; or a folder met where the link was just examined.
                EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR)
                    << "open " << i << ": " << korvel::shell::system_error_text(errno);
                continue;
            }
            char buffer[64] = {};
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
            // A failed read gives -1, which becomes length 0 here and is not cast to a huge size;
            // the empty string then fails the comparison.
            EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "allowed") << "open " << i;
            ++opened;
            // The folder may have been swapped since the first open, so this one may fail and is
            // not counted. With O_CREAT, a followed link would leave a new file in ~/.ssh.
            shell::UniqueFd out = fs_plugin::open_beneath(root.get(), planted, O_WRONLY | O_CREAT, 0600,
                                                          fs_plugin::Lookup::Walk);
            if (out) {
                EXPECT_EQ(::write(out.get(), "x", 1), 1);
            }
        }
        swaps = swapper.swaps();
    }
    EXPECT_GT(swaps, 0);
    std::printf("[race] walk: %ld swaps; %d of 2000 opens went through\n", swaps, opened);
    expect_denied_folder_untouched();
}

// Nothing moves here: a still tree tries the rules of the lookup one at a time and expects the
// same answers from both ways of lookup.
TEST(NoLinkOpen, RefusesEveryLinkOnTheWayAndAtTheEnd) {
    TempHome home;
    TempHome::write(home.home() / "real/f.txt", "f");
    stdfs::create_symlink(home.home() / "real", home.home() / "link");
    stdfs::create_symlink(home.home() / "real/f.txt", home.home() / "real/file-link");
    // The target is missing on purpose: creating through this link would make "real/none", which
    // is looked for once both rounds are over.
    stdfs::create_symlink(home.home() / "real/none", home.home() / "real/dangling");
    shell::UniqueFd root = fs_plugin::open_root();
    ASSERT_TRUE(root);
    struct Case {
        const char* what;
        std::string path;
        int flags;
        int error;     // 0: opens
        int also = 0;  // another answer as good (a link opened as a folder may read as "not a folder")
    };
    // The path with ".." leads to a file that exists, so EINVAL answers the ".." itself and not
    // the place it leads to.
    const Case cases[] = {
        {"a plain file", "real/f.txt", O_RDONLY, 0},
        {"a plain folder", "real", O_PATH | O_DIRECTORY, 0},
        {"a link on the way", "link/f.txt", O_RDONLY, ELOOP},
        {"a link at the end", "real/file-link", O_RDONLY, ELOOP},
        {"a link folder at the end", "link", O_PATH | O_DIRECTORY, ELOOP, ENOTDIR},
        {"creating through a dangling link", "real/dangling", O_WRONLY | O_CREAT, ELOOP},
        {"a missing file", "real/missing", O_RDONLY, ENOENT},
        {"climbing with ..", "real/../real/f.txt", O_RDONLY, EINVAL},
        {"a file taken for a folder", "real/f.txt/x", O_RDONLY, ENOTDIR},
    };
    for (auto lookup : {fs_plugin::Lookup::Auto, fs_plugin::Lookup::Walk}) {
        const char* how = lookup == fs_plugin::Lookup::Auto ? "openat2" : "walk";
        for (const auto& c : cases) {
            const std::string relative = std::string(fs_plugin::beneath_root(home.home().native())) + "/" + c.path;
            // Cleared so that an errno left from the case before cannot pass for this one's.
            errno = 0;
            shell::UniqueFd fd = fs_plugin::open_beneath(root.get(), relative, c.flags, 0600, lookup);
            EXPECT_EQ(static_cast<bool>(fd), c.error == 0) << how << ": " << c.what;
            if (c.error != 0) {
                EXPECT_TRUE(errno == c.error || (c.also != 0 && errno == c.also))
                    << how << ": " << c.what << ": " << korvel::shell::system_error_text(errno);
            }
        }
    }
    EXPECT_FALSE(stdfs::exists(home.home() / "real/none"));
    // Folders made on the way, none through a link.
    const std::string made = std::string(fs_plugin::beneath_root(home.home().native())) + "/real/a/b";
    EXPECT_TRUE(fs_plugin::open_folder_beneath(root.get(), made, true));
    EXPECT_TRUE(stdfs::is_directory(home.home() / "real/a/b"));
    const std::string through = std::string(fs_plugin::beneath_root(home.home().native())) + "/link/c";
    EXPECT_FALSE(fs_plugin::open_folder_beneath(root.get(), through, true));
    // "link" points at "real", so a followed link would have made this folder.
    EXPECT_FALSE(stdfs::exists(home.home() / "real/c"));
}
