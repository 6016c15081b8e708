#include "launch.hpp"

#include "deep_link.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace korvel;
using shell::Json;
namespace fs = std::filesystem;

namespace {

using korvel::testkit::TempDir;

// A profile of its own: the folder resolver reads these when the app is made.
struct Profile {
    TempDir dir;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    Profile() {
        set("HOME", dir.path);
        set("XDG_DATA_HOME", dir.path / "data");
        set("XDG_CONFIG_HOME", dir.path / "config");
    }
    ~Profile() {
        for (const auto& [name, value] : saved) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    void set(const char* name, const fs::path& value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    fs::path app_data() const { return dir.path / "data" / "io.korvel.space.test"; }
};

std::unique_ptr<shell::App> app_with(std::vector<std::string> argv) {
    auto ctx = testkit::context_allowing({});
    ctx.config.deep_link_schemes = {"korvelspace"};
    auto app = std::make_unique<shell::App>(std::move(ctx), shell::LaunchOptions{std::move(argv), false},
                                            [](std::function<void()> fn) { fn(); });
    app->add_plugin(std::make_unique<deep_link::DeepLinkPlugin>());
    return app;
}

std::string quoted(const fs::path& p) { return Json(p.string()).dump(); }

}  // namespace

TEST(FolderRule, OnlyTheFirstNonOptionArgumentCounts) {
    TempDir dir;
    const fs::path base = fs::canonical(dir.path);
    fs::create_directories(base / "proj");
    fs::create_directories(base / "my proj & $(x)");
    fs::create_directory_symlink(base / "proj", base / "alias");
    std::ofstream(base / "file.txt") << "x";
    fs::create_directories(base / "bad\xFFname");
    const std::string proj = (base / "proj").string();

    struct Case {
        std::vector<std::string> argv;
        fs::path base;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {{"korvel", proj}, {}, proj},
        {{"korvel", "-x", proj}, {}, proj},
        {{"korvel", "--automation", "-x", proj, "/tmp"}, {}, proj},
        {{"korvel", (base / "missing").string(), proj}, {}, std::nullopt},
        {{"korvel", "", proj}, base, std::nullopt},
        {{"korvel", "."}, base, base.string()},
        {{"korvel", "."}, {}, std::nullopt},
        {{"korvel", "proj"}, base, proj},
        {{"korvel", "./proj/../proj/"}, base, proj},
        {{"korvel", "proj"}, {}, std::nullopt},
        {{"korvel", "proj"}, "relative/base", std::nullopt},
        {{"korvel", "alias"}, base, proj},
        {{"korvel", "my proj & $(x)"}, base, (base / "my proj & $(x)").string()},
        {{"korvel", "file.txt"}, base, std::nullopt},
        {{"korvel", "bad\xFFname"}, base, std::nullopt},
        {{"korvel", "korvelspace://auth?token=t"}, base, std::nullopt},
        {{"korvel", (base / "a://b").string(), proj}, base, std::nullopt},
        {{"korvel"}, base, std::nullopt},
        {{"korvel", "-a", "-b"}, base, std::nullopt},
        {{}, base, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.argv) shown += "[" + a + "]";
        EXPECT_EQ(host::folder_to_open(c.argv, c.base), c.folder) << shown << " in " << c.base;
    }
}

TEST(SetupHook, RemovesOnlyTheScriptsAndNeverFollowsLinks) {
    TempDir dir;
    fs::path temp = dir.path / "tmp";
    fs::path outside = dir.path / "outside";
    fs::create_directories(temp);
    fs::create_directories(outside);
    std::ofstream(outside / "precious.ps1") << "keep";
    for (const char* name : {"korvel-shellint-pane-1.ps1", "korvel-shellint-.ps1", "korvel-shellint-\xFF.ps1",
                             "korvel-shellint-pane-2.ps1.bak", "other-pane-3.ps1", "korvel-shellint-pane-4.PS1",
                             "korvel-shellint-pane-5-0a1b2c3d4e5f.nonce", "korvel-shellint-pane-6.nonce.bak"})
        std::ofstream(temp / name) << "x";
    fs::create_symlink(outside / "precious.ps1", temp / "korvel-shellint-link.ps1");
    fs::create_directory_symlink(outside, temp / "korvel-shellint-dirlink.ps1");
    fs::create_directories(temp / "korvel-shellint-folder.ps1");
    std::ofstream(temp / "korvel-shellint-folder.ps1" / "inside") << "x";

    EXPECT_EQ(host::remove_stale_shell_scripts(temp), 6u);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left,
              (std::set<std::string>{"korvel-shellint-pane-2.ps1.bak", "other-pane-3.ps1", "korvel-shellint-pane-4.PS1",
                                     "korvel-shellint-pane-6.nonce.bak", "korvel-shellint-folder.ps1"}));
    EXPECT_TRUE(fs::exists(outside / "precious.ps1"));
    EXPECT_TRUE(fs::exists(temp / "korvel-shellint-folder.ps1" / "inside"));
    EXPECT_EQ(host::remove_stale_shell_scripts(dir.path / "missing"), 0u);
}

TEST(SetupHook, PreparesFoldersRegistersTheSchemeAndHoldsTheStartFolder) {
    Profile profile;
    fs::path project = fs::canonical(profile.dir.path) / "project";
    fs::create_directories(project);
    fs::create_directories(profile.app_data() / "tmp");
    std::ofstream(profile.app_data() / "tmp" / "korvel-shellint-7.ps1") << "x";

    auto app = app_with({"korvel", "-x", project.string()});
    host::setup_hook(*app);

    EXPECT_TRUE(fs::is_directory(profile.app_data() / "models"));
    EXPECT_FALSE(fs::exists(profile.app_data() / "tmp" / "korvel-shellint-7.ps1"));
    EXPECT_TRUE(fs::exists(profile.dir.path / "data" / "applications" / "io.korvel.space.test-korvelspace.desktop"));
    std::ifstream list(profile.dir.path / "config" / "mimeapps.list");
    std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("x-scheme-handler/korvelspace=io.korvel.space.test-korvelspace.desktop"), std::string::npos);
    // Emitted before anything listens, and delivered to the first listener.
    EXPECT_EQ(testkit::delivered_on_listen(*app, host::kOpenFolderEvent), std::vector<std::string>{quoted(project)});
}

TEST(SetupHook, AStartWithALinkOpensNoFolder) {
    Profile profile;
    auto app = app_with({"korvel", "korvelspace://auth?token=t&state=s"});
    ASSERT_TRUE(app->plugin("deep-link")->initialize(*app));
    host::setup_hook(*app);
    EXPECT_TRUE(testkit::delivered_on_listen(*app, host::kOpenFolderEvent).empty());
    EXPECT_EQ(testkit::delivered_on_listen(*app, deep_link::kLinkEvent),
              std::vector<std::string>{R"(["korvelspace://auth?token=t&state=s"])"});
}

TEST(WindowEvents, FocusIsLoggedAndOnlyMainRegainingItIsAnnounced) {
    struct Case {
        shell::WindowEvent event;
        std::string log;
        bool announced;
    };
    using Kind = shell::WindowEvent::Kind;
    const Case cases[] = {
        {{"main", Kind::Focused, true}, "[focus] window 'main' focused=true\n", true},
        {{"main", Kind::Focused, false}, "[focus] window 'main' focused=false\n", false},
        {{"preview", Kind::Focused, true}, "[focus] window 'preview' focused=true\n", false},
        {{"main", Kind::Resized, false}, "", false},
        {{"main", Kind::CloseRequested, false}, "", false},
    };
    for (const auto& c : cases) {
        auto app = app_with({"korvel"});
        testing::internal::CaptureStderr();
        host::on_window_event(*app, c.event);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(testkit::delivered_on_listen(*app, host::kWindowRefocusedEvent),
                  c.announced ? std::vector<std::string>{"null"} : std::vector<std::string>{});
    }
}

TEST(SecondLaunch, RelativeArgumentsResolveWhereTheSecondStartRan) {
    TempDir dir;
    fs::path there = fs::canonical(dir.path);
    fs::create_directories(there / "sub");
    auto app = app_with({"korvel"});
    ASSERT_NE(fs::current_path(), there);

    testing::internal::CaptureStderr();
    host::on_second_launch(*app, {"/usr/bin/korvel", "-x", "."}, there.string());
    host::on_second_launch(*app, {"/usr/bin/korvel", "sub"}, there.string());
    host::on_second_launch(*app, {"/usr/bin/korvel", "sub"}, "");
    auto log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(testkit::delivered_on_listen(*app, host::kOpenFolderEvent),
              (std::vector<std::string>{quoted(there), quoted(there / "sub")}));
    EXPECT_EQ(log,
              "[focus] single-instance: second launch (3 args) — focusing existing window\n"
              "[focus] single-instance: second launch (2 args) — focusing existing window\n"
              "[focus] single-instance: second launch (2 args) — focusing existing window\n");
}

TEST(SecondLaunch, ALinkGoesToTheDeepLinkPluginAndIsNeverLogged) {
    auto app = app_with({"korvel"});
    testing::internal::CaptureStderr();
    host::on_second_launch(*app, {"korvel", "korvelspace://auth?token=SECRET-TOKEN&state=s"}, "/");
    auto log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("SECRET-TOKEN"), std::string::npos);
    EXPECT_NE(log.find("(2 args)"), std::string::npos);
    EXPECT_TRUE(testkit::delivered_on_listen(*app, host::kOpenFolderEvent).empty());
    EXPECT_EQ(testkit::delivered_on_listen(*app, deep_link::kLinkEvent).size(), 1u);
}
