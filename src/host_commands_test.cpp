/*
 * Drives the four host commands through the app's real dispatch and checks the JSON they answer,
 * using the real git, real symbolic links and temporary folders. Most tests go through one helper
 * that sends a call, verifies the shape of the reply and hands back its fields, so the tests
 * themselves compare only exit codes, texts and what is left on disk. The link tests need a
 * temporary home in place before the app is built, because the scope is judged against that home.
 * The last test bypasses the helper to keep one call pending while others are answered.
 */
#include "host_commands.hpp"

#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace korvel;
using shell::Json;
namespace fs = std::filesystem;

namespace {

using korvel::testkit::TempDir;
using korvel::testkit::TempHome;

// With the application's own file-system scope, which the link commands keep to: make it
// after a TempHome, whose home and data folders the scope then covers.
std::unique_ptr<shell::App> host_app() {
    auto ctx = testkit::context_allowing({});
    // Only the file-system scope is taken from the application's generated context; the rest stays
    // the bare test context.
    ctx.fs_scope = shell::generate_context().fs_scope;
    auto app = testkit::make_app(std::move(ctx));
    app->set_invoke_handler(host::host_command_handler);
    return app;
}

// Runs the test in `folder` and goes back to where it was.
class WorkingFolder {
public:
    // The old folder is read in the initializer, which runs before the body changes it. The
    // working folder belongs to the whole process, so nothing else may depend on it while this
    // object lives.
    explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(previous_); }
    // A copy would restore the folder a second time, at an unexpected moment.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous_;
};

struct Output {
    std::string out, err;
    int code = 0;
    bool success = false;
};

// Calls a host command and reads its CommandOutput, checking the keys' order on the wire.
Output run(shell::App& app, const std::string& command, const Json& args) {
    auto reply = testkit::call(app, command, args);
    // Even a failed command must arrive as an accepted reply with the failure inside, so a
    // rejection is a broken test. It throws because a helper that returns a value cannot use the
    // ASSERT macros.
    if (!reply.ok) throw std::runtime_error(command + " was rejected: " + reply.body);
    auto value = Json::parse(reply.body);
    // Order is read from the raw text, since parsing into an object need not keep it. Quotes
    // inside a value are escaped in JSON, so a command's own output cannot be mistaken for one of
    // these keys.
    const auto key_order = reply.body.find("\"stdout\"") < reply.body.find("\"stderr\"") &&
                           reply.body.find("\"stderr\"") < reply.body.find("\"code\"") &&
                           reply.body.find("\"code\"") < reply.body.find("\"success\"");
    if (!key_order || value.size() != 4) throw std::runtime_error("not a CommandOutput: " + reply.body);
    Output o{value["stdout"], value["stderr"], value["code"], value["success"]};
    if (o.success != (o.code == 0)) throw std::runtime_error("success disagrees with code: " + reply.body);
    return o;
}

// Sets up fixtures through a shell, apart from the command under test. The folder is wrapped in
// single quotes and so must not contain one; the arguments are left for the shell to split. Output
// is discarded, and a non-zero status throws.
void git(const fs::path& cwd, const std::string& args) {
    std::string command = "cd '" + cwd.string() + "' && git " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("git " + args + " failed");
}

// A repository with one commit, made with the real git.
fs::path make_repo(const fs::path& root) {
    fs::path repo = root / "repo";
    fs::create_directories(repo);
    git(repo, "init -q -b main");
    // The identity is passed inline because the machine running the test may have none configured,
    // and git refuses to commit without one. --allow-empty permits a commit with no files.
    git(repo, "-c user.name=t -c user.email=t@example.com commit -q --allow-empty -m first");
    return repo;
}

// Answers every request with "401 Unauthorized", as a server that wants a password does.
class AuthWall {
public:
    AuthWall() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing the address leaves the port at 0, which asks the kernel for any free port;
        // getsockname() then tells which one was given. Tests running side by side therefore do
        // not compete for a fixed number.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t len = sizeof(address);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &len);
        port_ = ntohs(address.sin_port);
        ::listen(fd_, 8);
        // Started after listen(), so a client that learns the port can connect even before the
        // thread reaches accept().
        thread_ = std::thread([this] {
            while (!stop_) {
                int c = ::accept(fd_, nullptr, nullptr);
                // Shutting the listening socket down in the destructor makes the blocked accept()
                // fail, which ends the loop here.
                if (c < 0) break;
                // What was asked does not matter, so one read is enough and its content is
                // ignored.
                char buffer[4096];
                (void)!::recv(c, buffer, sizeof(buffer), 0);
                // Sent without the terminating zero of the array, hence the size minus one.
                const char reply[] =
                    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"korvel\"\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n";
                (void)!::send(c, reply, sizeof(reply) - 1, MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    ~AuthWall() {
        // The order matters: raise the flag, wake accept(), join, and only then close. Closing
        // earlier could let the descriptor's number be reused while the thread still works with
        // it.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    // Written by the destructor's thread and read by the server's, so it has to be atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Prints variables as git's environment holds them (an alias that starts with "!" runs a
// shell command in git's environment).
Json print_env(const std::string& names) { return Json::array({"-c", "alias.env=!printf '%s\\n' " + names, "env"}); }

}  // namespace

// Runs a table of git calls to pin down the default environment, the caller's overrides, exit
// codes and decoding.
TEST(RunGit, AgainstARealRepository) {
    TempDir dir;
    fs::path repo = make_repo(dir.path);
    fs::path outside = dir.path / "not-a-repo";
    fs::create_directories(outside);
    auto app = host_app();
    const Json no_env = nullptr;

    struct Case {
        const char* what;
        fs::path cwd;
        Json args;
        Json env;
        int code;
        std::string out;         // exact, unless null
        std::string err_prefix;  // stderr begins with it
    };
    // Codes 1 and 128 are git's own exit statuses, while -1 means that git never started, as with
    // a working folder that is missing or is a file. The caller's variables are added after the
    // defaults and win: LC_ALL set to POSIX prints POSIX, but lc_all is a different name, so both
    // values print as "C" and "x". In the last case octal 377 is the byte FF, which is not valid
    // UTF-8 and comes back as the three bytes of U+FFFD. The ceiling variable stops git from
    // finding a repository above the temporary folder.
    const Case cases[] = {
        {"a successful command", repo, {"rev-parse", "--is-inside-work-tree"}, no_env, 0, "true\n", ""},
        {"LC_ALL is C", repo, print_env("\"$LC_ALL\""), no_env, 0, "C\n", ""},
        {"env overrides LC_ALL", repo, print_env("\"$LC_ALL\""), {{"LC_ALL", "POSIX"}}, 0, "POSIX\n", ""},
        {"names compare case-sensitively",
         repo,
         print_env("\"$LC_ALL\" \"$lc_all\""),
         {{"lc_all", "x"}},
         0,
         "C\nx\n",
         ""},
        {"prompts are off", repo, print_env("\"$GIT_TERMINAL_PROMPT\""), no_env, 0, "0\n", ""},
        {"env overrides the prompt",
         repo,
         print_env("\"$GIT_TERMINAL_PROMPT\""),
         {{"GIT_TERMINAL_PROMPT", "1"}},
         0,
         "1\n",
         ""},
        {"other env entries arrive", repo, print_env("\"$KORVEL_X\""), {{"KORVEL_X", "a b&c"}}, 0, "a b&c\n", ""},
        {"git's own failure",
         outside,
         {"rev-parse", "HEAD"},
         {{"GIT_CEILING_DIRECTORIES", dir.path.string()}},
         128,
         "",
         "fatal: not a git repository"},
        {"git's own failure in a repo",
         repo,
         {"checkout", "no-such-branch"},
         no_env,
         1,
         "",
         "error: pathspec 'no-such-branch' did not match"},
        {"a missing cwd",
         dir.path / "gone",
         {"status"},
         no_env,
         -1,
         "",
         "failed to execute git: No such file or directory"},
        {"a cwd that is a file",
         repo / ".git" / "HEAD",
         {"status"},
         no_env,
         -1,
         "",
         "failed to execute git: Not a directory"},
        {"output that is not UTF-8",
         repo,
         {"-c", "alias.bad=!printf 'ok\\377'", "bad"},
         no_env,
         0,
         "ok\xEF\xBF\xBD",
         ""},
    };
    for (const auto& c : cases) {
        Json args{{"cwd", c.cwd.string()}, {"args", c.args}};
        // Without overrides the key is left out altogether, which also covers "env" being
        // optional.
        if (!c.env.is_null()) args["env"] = c.env;
        auto o = run(*app, "run_git", args);
        EXPECT_EQ(o.code, c.code) << c.what << ": " << o.err;
        EXPECT_EQ(o.out, c.out) << c.what;
        // An empty prefix matches any text, so successful cases get the stricter check below that
        // stderr is empty.
        EXPECT_TRUE(o.err.starts_with(c.err_prefix)) << c.what << ": " << o.err;
        if (c.code == 0) {
            EXPECT_EQ(o.err, "") << c.what;
        }
    }
}

// No terminal and no prompt: git gives up at once instead of waiting for a password.
TEST(RunGit, ACommandThatWantsCredentialsFails) {
    TempDir dir;
    fs::path repo = make_repo(dir.path);
    AuthWall server;
    auto app = host_app();
    // An empty GIT_ASKPASS keeps git from starting a password helper program, and the two config
    // variables shut out the machine's own settings, such as a stored credential helper. What
    // remains is the terminal prompt, which run_git turns off by default.
    Json env{
        {"GIT_ASKPASS", ""}, {"SSH_ASKPASS", ""}, {"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
    auto o = run(*app, "run_git",
                 {{"cwd", repo.string()},
                  {"args", {"ls-remote", "http://127.0.0.1:" + std::to_string(server.port()) + "/private.git"}},
                  {"env", env}});
    EXPECT_EQ(o.code, 128);
    EXPECT_FALSE(o.success);
    // Exit status 128 alone could also mean a failed connection; this text shows that git got as
    // far as wanting a password.
    EXPECT_NE(o.err.find("terminal prompts disabled"), std::string::npos) << o.err;
}

TEST(LinkDir, LinksAndUnlinksPathsWithShellCharacters) {
    TempHome home;
    auto app = host_app();
    const fs::path work = home.home() / "work";
    fs::create_directories(work);
    // If a shell ever read these names, the two substitutions would create the files "pwned" and
    // "pwned2", and the other characters would split the command. The end of the test looks for
    // such traces.
    const std::string tricky = "a b & c $(touch pwned) `touch pwned2`; d | e";
    fs::path target = work / ("target " + tricky);
    fs::create_directories(target);
    std::ofstream(target / "kept.txt") << "kept";
    fs::path link = work / ("link " + tricky);

    auto made = run(*app, "link_dir", {{"link", link.string()}, {"target", target.string()}});
    EXPECT_TRUE(made.success) << made.err;
    EXPECT_EQ(made.out, "");
    EXPECT_EQ(made.err, "");
    ASSERT_TRUE(fs::is_symlink(link));
    // The recorded target is the checked path with links resolved; it equals the given one here
    // because no part of it is a link.
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_TRUE(fs::exists(link / "kept.txt"));

    // An existing link is not replaced, even when it would have the same target: the system call
    // reports that the name is taken.
    auto again = run(*app, "link_dir", {{"link", link.string()}, {"target", target.string()}});
    EXPECT_EQ(again.code, -1);
    EXPECT_EQ(again.err, "link_dir failed: File exists");

    auto removed = run(*app, "unlink_dir", {{"link", link.string()}});
    EXPECT_TRUE(removed.success) << removed.err;
    EXPECT_EQ(removed.out + removed.err, "");
    // symlink_status() looks at the link itself. A plain exists() follows it and would also answer
    // false for a link that is still there but dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(target / "kept.txt"));

    // Nothing was run through a shell: no stray files here or in the working folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST(LinkDir, ARelativeTargetIsRecordedAbsolute) {
    TempHome home;
    auto app = host_app();
    fs::create_directories(home.home() / "work");
    // The working folder and the link's folder differ on purpose. "some/where" must become
    // home/work/some/where; stored as given, it would be read from the link's place as
    // home/some/where. The target does not exist, and the link is made all the same.
    WorkingFolder in(home.home() / "work");
    fs::path link = home.home() / "rel";
    auto made = run(*app, "link_dir", {{"link", link.string()}, {"target", "some/where"}});
    EXPECT_TRUE(made.success);
    EXPECT_EQ(fs::read_symlink(link), fs::current_path() / "some/where");
}

TEST(UnlinkDir, RemovesOnlyLinks) {
    TempHome home;
    auto app = host_app();
    const fs::path work = home.home() / "work";
    fs::create_directories(work);
    fs::path folder = work / "real folder & $(x)";
    fs::create_directories(folder / "inner");
    std::ofstream(folder / "inner" / "file.txt") << "data";
    fs::path file = work / "plain.txt";
    std::ofstream(file) << "data";
    fs::path link = work / "link";
    fs::create_directory_symlink(folder, link);
    fs::path dangling = work / "dangling";
    // Points at nothing, so a check that followed the link would take it for a missing path and
    // leave it behind.
    fs::create_directory_symlink(work / "nowhere", dangling);

    struct Case {
        const char* what;
        std::string path;
        int code;
        std::string err;
    };
    // A missing path counts as success, since the link is gone either way, but a path below a
    // plain file is an error. Trailing slashes are stripped for the lookup, so "link/" removes the
    // link itself, while the error text repeats the path as the caller wrote it.
    const Case cases[] = {
        {"a real folder", folder.string(), -1, "unlink_dir refused: not a link: " + folder.string()},
        {"a real folder with a slash", folder.string() + "/", -1,
         "unlink_dir refused: not a link: " + folder.string() + "/"},
        {"a file", file.string(), -1, "unlink_dir refused: not a link: " + file.string()},
        {"a missing path", (work / "missing").string(), 0, ""},
        {"a path under a file", (file / "x").string(), -1, "unlink_dir failed: Not a directory"},
        {"a link written with a slash", link.string() + "/", 0, ""},
        {"a dangling link", dangling.string(), 0, ""},
    };
    for (const auto& c : cases) {
        auto o = run(*app, "unlink_dir", {{"link", c.path}});
        EXPECT_EQ(o.code, c.code) << c.what;
        EXPECT_EQ(o.err, c.err) << c.what;
        EXPECT_EQ(o.out, "") << c.what;
    }
    // Refused entries must survive with their contents, and both links must be gone, whether or
    // not they led anywhere.
    EXPECT_TRUE(fs::exists(folder / "inner" / "file.txt"));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
}

TEST(LinkDir, BothEndsMustLieInsideTheFileSystemScope) {
    TempHome home;
    auto app = host_app();
    // A sibling of the home folder under the same temporary root, so it lies outside the scope yet
    // is still writable: a refusal cannot be put down to missing permissions.
    const fs::path outside = home.root() / "outside";
    fs::create_directories(outside);
    fs::create_directories(home.home() / "proj");
    fs::create_directories(home.home() / ".ssh");
    std::ofstream(home.home() / ".ssh/id_rsa") << "secret";
    const fs::path app_data = app->paths().app_data();
    fs::create_directories(app_data);
    // A link that already points into a denied folder: a target reached through it is the
    // denied folder itself.
    fs::create_directory_symlink(home.home() / ".ssh", home.home() / "proj/keys");
    struct Case {
        const char* what;
        fs::path link;
        fs::path target;
    };
    // In each case just one end is out of bounds and the other is acceptable, so the refusal can
    // be traced to that end. The two ends are checked differently: links in the target are
    // followed to the real folder, while the last part of the link path is kept as a name.
    const Case cases[] = {
        {"a link outside the home folder", outside / "link", home.home() / "proj"},
        {"a target outside the home folder", home.home() / "proj/out", outside},
        {"a target in a denied folder", app_data / "ssh", home.home() / ".ssh"},
        {"a target through a link into a denied folder", home.home() / "proj/k2", home.home() / "proj/keys"},
        {"a link inside a denied folder", home.home() / ".ssh/back", home.home() / "proj"},
        {"a link onto a denied file's name", home.home() / ".git-credentials", home.home() / "proj"},
        {"a target that is the system's folder", home.home() / "proj/etc", "/etc"},
    };
    for (const auto& c : cases) {
        auto o = run(*app, "link_dir", {{"link", c.link.string()}, {"target", c.target.string()}});
        EXPECT_EQ(o.code, -1) << c.what;
        // "refused" comes from the scope check and "failed" from a system call, so this prefix
        // shows that the request was stopped before any link was attempted.
        EXPECT_EQ(o.err.rfind("link_dir refused: ", 0), 0u) << c.what << ": " << o.err;
        EXPECT_NE(o.err.find("is refused"), std::string::npos) << c.what << ": " << o.err;
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.link))) << c.what;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 0);
    // The one entry is the key file written above; nothing was added beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.home() / ".ssh"), fs::directory_iterator()), 1);
}

TEST(UnlinkDir, ALinkOutsideTheScopeIsLeftAlone) {
    TempHome home;
    auto app = host_app();
    const fs::path outside = home.root() / "outside";
    fs::create_directories(outside / "target");
    fs::create_directories(home.home() / ".ssh");
    fs::create_directories(home.home() / "proj");
    // One link lies outside the home folder and the other in a denied folder within it. Both are
    // made directly by the test, because link_dir would refuse to create them.
    const fs::path links[] = {outside / "link", home.home() / ".ssh/link"};
    fs::create_directory_symlink(outside / "target", links[0]);
    fs::create_directory_symlink(outside / "target", links[1]);
    // Reached through a link of the home folder, it is still the denied folder's entry.
    fs::create_directory_symlink(home.home() / ".ssh", home.home() / "proj/keys");
    // The third path names the same entry as the second. Links in the parent folders are resolved
    // before the check, so going through "proj/keys" does not hide that the entry is in the denied
    // folder.
    for (const auto& link : {links[0], links[1], home.home() / "proj/keys/link"}) {
        auto o = run(*app, "unlink_dir", {{"link", link.string()}});
        EXPECT_EQ(o.code, -1) << link;
        EXPECT_EQ(o.err.rfind("unlink_dir refused: ", 0), 0u) << link << ": " << o.err;
    }
    EXPECT_TRUE(fs::is_symlink(links[0]));
    EXPECT_TRUE(fs::is_symlink(links[1]));
}

TEST(RunSchtasks, ReportsThatItCouldNotStartWhereThereIsNone) {
    // An installed schtasks would start and answer something else, so the test applies only where
    // the shell finds none.
    if (std::system("command -v schtasks >/dev/null 2>&1") == 0) GTEST_SKIP() << "a schtasks is installed";
    auto app = host_app();
    auto o = run(*app, "run_schtasks", {{"args", {"/Query"}}});
    EXPECT_EQ(o.code, -1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "schtasks failed to start: No such file or directory");
}

// A git that takes its time answers in its own time: the dispatch returns at once, and calls
// made after it (each of the four commands) are answered while it still runs. The slow git
// waits on a pipe that the test opens only after the others answered, so the order is forced
// rather than timed; were it run in the dispatch, the test would wait on itself until the
// git's own time limit and the slow answer would come first.
TEST(HostCommands, ASlowCommandHoldsUpNoOtherCall) {
    TempHome home;
    const fs::path work = home.home() / "work";
    fs::path repo = make_repo(work);
    const fs::path gate = work / "gate";
    // A named pipe: opening it for reading blocks until someone opens it for writing, which is
    // what holds the slow git back.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    auto app = host_app();

    // In the alias, "gate" becomes the script's $0 and the pipe's path its $1, so the path is not
    // parsed as script text. The timeout ends the wait after 20 seconds if the pipe is never
    // opened.
    const std::string wait_on_gate = "!timeout 20 sh -c 'IFS= read -r line < \"$1\" && echo \"got $line\"' gate '" +
                                     gate.string() + "'";
    // The responder stores the reply in a future, so the test can go on while the call is pending
    // and ask later whether it was answered.
    auto [responder, slow] = testkit::recording_responder("run_git");
    app->dispatch(shell::Invoke{"run_git",
                                Json{{"cwd", repo.string()}, {"args", {"-c", "alias.gate=" + wait_on_gate, "gate"}}},
                                std::move(responder), shell::CallOrigin{"main", ""}});
    // A wait of zero seconds only polls: anything but ready means that no answer has come yet.
    EXPECT_NE(slow.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the slow git answered in the dispatch";

    const fs::path link = work / "link";
    const struct {
        const char* command;
        Json args;
    } others[] = {
        {"run_git", {{"cwd", repo.string()}, {"args", {"rev-parse", "--is-inside-work-tree"}}}},
        {"link_dir", {{"link", link.string()}, {"target", repo.string()}}},
        {"unlink_dir", {{"link", link.string()}}},
        {"run_schtasks", {{"args", {"/Query"}}}},
    };
    for (const auto& other : others) {
        auto reply = testkit::call(*app, other.command, other.args);
        // Only acceptance is checked. A schtasks that could not start still gives an accepted
        // reply with the failure inside it.
        EXPECT_TRUE(reply.ok) << other.command << ": " << reply.body;
        EXPECT_NE(slow.wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << "the slow git answered before " << other.command;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    // Opening for writing pairs up with the waiting reader, and the temporary stream closes at the
    // end of the statement. The script reads the line "open" and prints "got open".
    std::ofstream(gate) << "open\n";
    // Longer than the script's 20 seconds, so if the gate failed to open, the timed-out git would
    // still answer and show up as wrong output below.
    ASSERT_EQ(slow.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto answer = slow.get();
    ASSERT_TRUE(answer.ok) << answer.body;
    EXPECT_EQ(Json::parse(answer.body)["stdout"], "got open\n");
}
