// A NUL inside a path, program, argument or environment entry, sent from the page through
// the real dispatcher to every command that hands such strings to the system. The system
// would read each only up to the NUL, so a check on the whole string would judge another
// path than the one acted on ("~/.ssh\0" is not "~/.ssh" to the deny list, but is to
// rename). Every such call must be refused by name of its argument, and nothing on disk may
// change.
#include "fs_plugin.hpp"
#include "invoke_handler.hpp"
#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"
#include "pty_plugin.hpp"
#include "store_plugin.hpp"
#include "voice_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using namespace korvel;
using shell::Json;
using testkit::TempHome;
namespace fs = std::filesystem;

namespace {

// Every entry below `root` with what it holds: the contents of a file, the target of a link.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto& path = it->path();
        auto status = fs::symlink_status(path);
        if (fs::is_symlink(status)) out[path.string()] = "link " + fs::read_symlink(path).string();
        else if (fs::is_directory(status)) out[path.string()] = "folder";
        else out[path.string()] = "file " + TempHome::read(path);
    }
    return out;
}

std::string with_nul(const std::string& before, const std::string& after = "") {
    return before + std::string(1, '\0') + after;
}

class SystemStrings : public ::testing::Test {
protected:
    void SetUp() override {
        TempHome::write(home.home() / ".ssh/id_ed25519", "secret key");
        TempHome::write(home.home() / ".git-credentials", "https://user:token@example.com");
        TempHome::write(home.home() / ".netrc", "machine x password y");
        TempHome::write(home.home() / ".gnupg/pubring.kbx", "keys");
        TempHome::write(home.home() / "proj/a.txt", "hello");
        fs::create_directory_symlink(home.home() / "proj", home.home() / "proj-link");
        fs::create_directories(home.data() / "io.korvel.space");
        app = testkit::make_app(shell::generate_context());
        app->add_plugin(terminal::make_pty_plugin());
        app->add_plugin(fs_plugin::make_fs_plugin());
        app->add_plugin(store_plugin::make_store_plugin());
        (void)app->plugin("pty")->initialize(*app);
        (void)app->state().manage(std::make_shared<voice::VoiceState>());
        app->set_invoke_handler(host::invoke_handler);
    }
    std::string h(const std::string& rest) const { return (home.home() / rest).string(); }

    TempHome home;
    std::unique_ptr<shell::App> app;
};

Json spawn_args(const std::string& file, std::vector<std::string> args, Json cwd, Json env) {
    return Json{{"file", file}, {"args", std::move(args)}, {"termName", "Terminal"}, {"cols", 80},
                {"rows", 24},   {"cwd", std::move(cwd)},   {"env", std::move(env)}};
}

}  // namespace

TEST_F(SystemStrings, ANulInAnyStringForTheSystemIsRefusedAndNothingIsTouched) {
    // What a program that started would leave behind.
    const std::string planted = h("proj/planted");
    const std::string touch = "touch '" + planted + "'";
    struct Case {
        std::string command;
        shell::Payload args;
        std::string key;    // the argument the refusal must name
        std::string fault;  // what the refusal says is wrong
    };
    const std::string nul = "NUL";
    std::string header = Json{{"path", with_nul(h(".ssh/authorized_keys"))}}.dump() + "\n" + "ssh-ed25519 AAAA";
    shell::Bytes bytes{std::vector<std::uint8_t>(header.begin(), header.end())};
    const Case cases[] = {
        {"plugin:fs|read_file", Json{{"path", with_nul(h(".git-credentials"))}}, "path", nul},
        {"plugin:fs|read_text_file", Json{{"path", with_nul(h(".git-credentials"))}}, "path", nul},
        {"plugin:fs|read_text_file", Json{{"path", with_nul("a.txt")}, {"options", {{"baseDir", 14}}}}, "path", nul},
        {"plugin:fs|read_dir", Json{{"path", with_nul(h(".ssh"))}}, "path", nul},
        {"plugin:fs|exists", Json{{"path", with_nul(h(".netrc"))}}, "path", nul},
        {"plugin:fs|write_text_file", Json{{"path", with_nul(h(".ssh/authorized_keys"))}, {"data", "ssh-ed25519 AAAA"}},
         "path", nul},
        {"plugin:fs|write_file", Json{{"path", with_nul(h(".ssh/authorized_keys"))}, {"data", {65, 66}}}, "path", nul},
        {"plugin:fs|write_file", bytes, "path", nul},
        {"plugin:fs|mkdir", Json{{"path", with_nul(h(".azure"))}, {"options", {{"recursive", true}}}}, "path", nul},
        {"plugin:fs|remove", Json{{"path", with_nul(h(".ssh"))}, {"options", {{"recursive", true}}}}, "path", nul},
        {"plugin:fs|remove", Json{{"path", with_nul(h("proj-link"))}}, "path", nul},
        {"plugin:fs|rename", Json{{"oldPath", with_nul(h(".ssh"))}, {"newPath", h("proj/moved")}}, "oldPath", nul},
        {"plugin:fs|rename", Json{{"oldPath", h("proj/a.txt")}, {"newPath", with_nul(h(".ssh/a.txt"))}}, "newPath",
         nul},
        {"plugin:fs|watch", Json{{"paths", {with_nul(h(".ssh"))}}}, "paths", nul},
        {"plugin:fs|watch", Json{{"paths", {h("proj"), with_nul(h(".gnupg"))}}}, "paths", nul},
        {"plugin:store|load", Json{{"path", with_nul("s.json", "/../x")}}, "path", nul},
        {"plugin:store|get_store", Json{{"path", with_nul("s.json")}}, "path", nul},
        {"plugin:pty|spawn", spawn_args(with_nul("/bin/sh", "x"), {"-c", touch}, nullptr, Json::object()), "file", nul},
        {"plugin:pty|spawn", spawn_args("/bin/sh", {"-c", with_nul(touch, " ignored")}, nullptr, Json::object()),
         "args", nul},
        {"plugin:pty|spawn", spawn_args("/bin/sh", {"-c", touch}, with_nul(h("proj")), Json::object()), "cwd", nul},
        {"plugin:pty|spawn", spawn_args("/bin/sh", {"-c", touch}, nullptr, {{"A", with_nul("1")}}), "env", nul},
        {"plugin:pty|spawn", spawn_args("/bin/sh", {"-c", touch}, nullptr, {{with_nul("A"), "1"}}), "env", nul},
        {"plugin:pty|spawn", spawn_args("/bin/sh", {"-c", touch}, nullptr, {{"A=B", "1"}}), "env", "holds \"=\""},
        {"link_dir", Json{{"link", with_nul(h("proj/l"))}, {"target", h("proj")}}, "link", nul},
        {"link_dir", Json{{"link", h("proj/l")}, {"target", with_nul(h(".ssh"))}}, "target", nul},
        {"unlink_dir", Json{{"link", with_nul(h("proj-link"))}}, "link", nul},
        {"run_git", Json{{"cwd", with_nul(h("proj"))}, {"args", {"init", "-q"}}}, "cwd", nul},
        {"run_git", Json{{"cwd", h("proj")}, {"args", {"init", with_nul("-q")}}}, "args", nul},
        {"run_git", Json{{"cwd", h("proj")}, {"args", {"init", "-q"}}, {"env", {{"GIT_DIR=x", "y"}}}}, "env",
         "holds \"=\""},
        {"run_schtasks", Json{{"args", {with_nul("/Query")}}}, "args", nul},
    };
    for (const auto& c : cases) {
        const auto before = snapshot(home.root());
        auto reply = testkit::call(*app, c.command, c.args);
        const std::string what = c.command + " with a bad " + c.key;
        EXPECT_FALSE(reply.ok) << what << ": " << reply.body;
        EXPECT_NE(reply.body.find("invalid args `" + c.key + "`"), std::string::npos) << what << ": " << reply.body;
        EXPECT_NE(reply.body.find(c.fault), std::string::npos) << what << ": " << reply.body;
        EXPECT_EQ(snapshot(home.root()), before) << what << " changed something on disk";
    }
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_EQ(TempHome::read(home.home() / ".ssh/id_ed25519"), "secret key");
}

TEST_F(SystemStrings, TheSameCallsWithoutTheNulStillWork) {
    // The refusals above are about the NUL alone: the plain forms of the allowed calls pass.
    EXPECT_TRUE(testkit::call(*app, "plugin:fs|read_text_file", Json{{"path", h("proj/a.txt")}}).ok);
    EXPECT_TRUE(testkit::call(*app, "plugin:store|load", Json{{"path", "s.json"}}).ok);
    auto linked = testkit::call(*app, "link_dir", Json{{"link", h("proj/l")}, {"target", h("proj")}});
    ASSERT_TRUE(linked.ok) << linked.body;
    EXPECT_TRUE(Json::parse(linked.body)["success"].get<bool>()) << linked.body;
    auto spawned = testkit::call(*app, "plugin:pty|spawn",
                                 spawn_args("/bin/sh", {"-c", "exit 0"}, h("proj"), {{"A", "1"}}));
    EXPECT_TRUE(spawned.ok) << spawned.body;
}
