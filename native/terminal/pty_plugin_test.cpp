#include "pty_plugin.hpp"

#include "pty_session_table.hpp"
#include "pty_test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

using namespace korvel::terminal;
using namespace korvel::terminal::testing;
using namespace std::chrono_literals;

namespace {

class Pty : public ::testing::Test {
protected:
    std::unique_ptr<korvel::shell::App> app = pty_app();

    Reply pty(const std::string& command, Json args) { return pty_call(*app, command, std::move(args)); }

    std::uint32_t spawn(Json args) {
        auto reply = pty("spawn", std::move(args));
        EXPECT_TRUE(reply.ok) << reply.body;
        return reply.ok ? Json::parse(reply.body).get<std::uint32_t>() : 0;
    }

    // One read: the bytes of the chunk, or nullopt when the answer was a rejection (kept in `error`).
    std::optional<std::string> read_chunk(std::uint32_t pid, std::string* error = nullptr) {
        auto reply = pty("read", {{"pid", pid}});
        if (!reply.ok) {
            if (error) *error = reply.body;
            return std::nullopt;
        }
        // The chunk travels as bytes, which the page receives as a list of numbers.
        EXPECT_TRUE(reply.bytes);
        auto chunk = korvel::testkit::reply_value(reply);
        EXPECT_TRUE(chunk.is_array());
        EXPECT_GE(chunk.size(), 1u);
        EXPECT_LE(chunk.size(), 4096u);
        std::string bytes;
        for (const auto& b : chunk) {
            EXPECT_TRUE(b.is_number_unsigned() && b.get<unsigned>() <= 255) << b.dump();
            bytes.push_back(static_cast<char>(b.get<unsigned>()));
        }
        return bytes;
    }

    // Reads until `needle` has arrived (or, with an empty needle, until the output ends).
    std::string read_until(std::uint32_t pid, const std::string& needle = {}) {
        std::string out, error;
        while (needle.empty() || out.find(needle) == std::string::npos) {
            auto chunk = read_chunk(pid, &error);
            if (!chunk) {
                EXPECT_EQ(error, "EOF") << "output so far: " << out;
                EXPECT_TRUE(needle.empty()) << "output ended before \"" << needle << "\": " << out;
                break;
            }
            out += *chunk;
        }
        return out;
    }

    std::uint32_t exit_code(std::uint32_t pid) {
        auto reply = pty("exitstatus", {{"pid", pid}});
        EXPECT_TRUE(reply.ok) << reply.body;
        return reply.ok ? Json::parse(reply.body).get<std::uint32_t>() : 9999;
    }
};

// Alive and not a zombie waiting for whoever inherited it.
bool running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

std::set<int> open_descriptors() {
    std::set<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        fds.insert(std::stoi(entry.path().filename()));
    return fds;
}

}  // namespace

TEST_F(Pty, Utf8OutputAndTheSizeArriveInChunksThenEofAndTheExitCode) {
    auto pid = spawn(bash_args("printf 'h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x9a\x80\\n'; stty size; exit 3", 100, 30));
    auto out = read_until(pid);
    EXPECT_NE(out.find("h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x9a\x80\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("30 100\r\n"), std::string::npos) << out;
    EXPECT_EQ(exit_code(pid), 3u);
    // Once ended, the output stays ended; the exit code is answered again at once.
    std::string error;
    EXPECT_FALSE(read_chunk(pid, &error));
    EXPECT_EQ(error, "EOF");
    EXPECT_EQ(exit_code(pid), 3u);
    EXPECT_TRUE(pty("kill", {{"pid", pid}}).ok);
}

TEST_F(Pty, TheTerminalIsUtf8AwareAndTheProgramLeadsItsOwnSession) {
    auto pid = spawn(bash_args("stty -a | grep -o -- '-\\?iutf8'; ps -o sid=,pgid=,tpgid= -p $$; echo pid=$$"));
    auto out = read_until(pid);
    EXPECT_NE(out.find("iutf8"), std::string::npos) << out;
    EXPECT_EQ(out.find("-iutf8"), std::string::npos) << out;
    // The shell is session leader, group leader and owns the terminal's foreground.
    auto at = out.find("pid=");
    ASSERT_NE(at, std::string::npos) << out;
    std::string shell_pid = out.substr(at + 4, out.find('\r', at) - at - 4);
    std::istringstream ids(out.substr(out.find_first_of("0123456789", out.find('\n'))));
    std::string sid, pgid, tpgid;
    ids >> sid >> pgid >> tpgid;
    EXPECT_EQ(sid, shell_pid) << out;
    EXPECT_EQ(pgid, shell_pid) << out;
    EXPECT_EQ(tpgid, shell_pid) << out;
    EXPECT_EQ(exit_code(pid), 0u);
}

TEST_F(Pty, EnvironmentIsMergedOverTheHostsWithAColourTerminal) {
    ::setenv("KORVEL_FROM_HOST", "host", 1);
    ::setenv("COLUMNS", "999", 1);
    auto args = bash_args("echo \"[$TERM|$COLORTERM|$KORVEL_FROM_HOST|$KORVEL_GIVEN|${COLUMNS-unset}|$(tput cols)]\"",
                          91, 20);
    args["env"] = {{"KORVEL_GIVEN", "given"}, {"korvel_given", "lower"}};
    auto pid = spawn(args);
    EXPECT_NE(read_until(pid, "]").find("[xterm-256color|truecolor|host|given|unset|91]"), std::string::npos);
    ::unsetenv("KORVEL_FROM_HOST");
    ::unsetenv("COLUMNS");
}

TEST_F(Pty, ResizeAndWriteReachTheProgram) {
    auto pid = spawn(bash_args("stty size; read line; stty size; echo \"got:$line\""));
    EXPECT_NE(read_until(pid, "24 80\r\n").find("24 80"), std::string::npos);
    EXPECT_TRUE(pty("resize", {{"pid", pid}, {"cols", 132}, {"rows", 43}}).ok);
    auto wrote = pty("write", {{"pid", pid}, {"data", "caf\xc3\xa9\r"}});
    EXPECT_TRUE(wrote.ok);
    EXPECT_EQ(wrote.body, "null");
    EXPECT_TRUE(pty("write", {{"pid", pid}, {"data", ""}}).ok);
    auto out = read_until(pid);
    EXPECT_NE(out.find("43 132\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("got:caf\xc3\xa9"), std::string::npos) << out;
}

TEST_F(Pty, WritesSentTogetherArriveWholeAndInOrder) {
    // Raw and silent, cat hands back exactly what it was sent.
    auto pid = spawn(bash_args("stty raw -echo; echo ready; exec cat"));
    read_until(pid, "ready");
    std::string expected;
    std::vector<std::future<Reply>> answers;
    for (int i = 0; i < 300; ++i) {
        std::string piece = "<" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7) * 50, '.') + ">";
        expected += piece;
        answers.push_back(pty_call_async(*app, "write", {{"pid", pid}, {"data", piece}}));
    }
    // Read while the writes are going: a full terminal would hold them up otherwise.
    std::string out = read_chunk(pid).value_or("");
    out.erase(0, out.find('<'));
    while (out.size() < expected.size()) {
        auto chunk = read_chunk(pid);
        ASSERT_TRUE(chunk) << out;
        out += *chunk;
    }
    EXPECT_EQ(out, expected);
    for (auto& a : answers) EXPECT_EQ(a.get().body, "null");
}

TEST_F(Pty, AHundredThousandBytesArriveWhole) {
    auto pid = spawn(bash_args("head -c 100000 /dev/zero | tr '\\0' a; printf '<end>'"));
    auto out = read_until(pid);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'a'), 100000) << out.size();
    EXPECT_EQ(out.substr(out.size() - 5), "<end>");
    EXPECT_EQ(exit_code(pid), 0u);
}

TEST_F(Pty, EveryCommandOnAKilledIdAnswersUnavaliablePid) {
    auto pid = spawn(spawn_args("bash", {"--noprofile", "--norc", "-i"}));
    ASSERT_TRUE(pty("kill", {{"pid", pid}}).ok);
    const std::pair<const char*, Json> calls[] = {
        {"write", {{"pid", pid}, {"data", "x"}}},
        {"read", {{"pid", pid}}},
        {"resize", {{"pid", pid}, {"cols", 10}, {"rows", 10}}},
        {"kill", {{"pid", pid}}},
        {"exitstatus", {{"pid", pid}}},
    };
    for (const auto& [command, args] : calls) {
        auto reply = pty(command, args);
        EXPECT_FALSE(reply.ok) << command;
        EXPECT_EQ(reply.body, "Unavaliable pid") << command;
    }
    for (const auto& [command, args] : calls) {
        Json unknown = args;
        unknown["pid"] = 4000000000u;
        EXPECT_EQ(pty(command, unknown).body, "Unavaliable pid") << command;
    }
}

TEST_F(Pty, AFailedSpawnUsesUpNoId) {
    auto first = spawn(bash_args("exit 0"));
    struct Case {
        Json args;
        std::string message;
    };
    const Case cases[] = {
        {spawn_args("korvel-no-such-program", {}),
         "Could not start \"korvel-no-such-program\": No such file or directory (os error 2)"},
        {spawn_args("/etc/passwd", {}), "Could not start \"/etc/passwd\": Permission denied (os error 13)"},
        {spawn_args("bash", {}, 80, 24, "/korvel/no/such/folder"),
         "Could not start \"bash\" in the working folder \"/korvel/no/such/folder\": No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto reply = pty("spawn", c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.body, c.message);
    }
    EXPECT_EQ(spawn(bash_args("exit 0")), first + 1);
    EXPECT_EQ(app->state_of<PtySessionTable>().size(), 2u);
}

TEST_F(Pty, TheWorkingFolderIsUsed) {
    auto args = bash_args("pwd");
    args["cwd"] = "/usr/share";
    EXPECT_NE(read_until(spawn(args)).find("/usr/share\r\n"), std::string::npos);
}

// The host runs in whatever folder it was started from; a terminal without a folder of its own
// opens in the home folder its shell is given, and a home that is no folder leaves it be.
TEST_F(Pty, WithoutAWorkingFolderTheShellStartsAtHome) {
    const std::string home = std::filesystem::canonical("/usr/share/doc");
    struct Case {
        Json cwd;
        std::string home;
        std::string expected;
    } cases[] = {
        {nullptr, home, home},
        {"", home, home},
        {"/usr/share", home, "/usr/share"},
        {nullptr, "/korvel/no/such/home", std::filesystem::current_path().string()},
    };
    for (const auto& c : cases) {
        auto args = bash_args("pwd");
        args["cwd"] = c.cwd;
        args["env"] = {{"HOME", c.home}};
        EXPECT_NE(read_until(spawn(args)).find(c.expected + "\r\n"), std::string::npos) << c.cwd << " " << c.home;
    }
}

TEST_F(Pty, SpawnsIssuedTogetherGetDifferentIds) {
    std::vector<std::future<Reply>> answers;
    for (int i = 0; i < 8; ++i) answers.push_back(pty_call_async(*app, "spawn", bash_args("exit 0")));
    std::set<std::uint32_t> ids;
    for (auto& a : answers) {
        auto reply = a.get();
        ASSERT_TRUE(reply.ok) << reply.body;
        ids.insert(Json::parse(reply.body).get<std::uint32_t>());
    }
    EXPECT_EQ(ids, (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(Pty, ExitstatusStaysPendingWhileKillAnswersAtOnce) {
    // The program ignores the hang-up, so only the hard kill ends it.
    auto pid = spawn(bash_args("trap '' HUP; echo up; exec sleep 1000"));
    read_until(pid, "up");
    auto status = pty_call_async(*app, "exitstatus", {{"pid", pid}});
    auto pending_read = pty_call_async(*app, "read", {{"pid", pid}});
    EXPECT_EQ(status.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(pending_read.wait_for(0ms), std::future_status::timeout);
    auto killed = pty("kill", {{"pid", pid}});
    EXPECT_TRUE(killed.ok) << killed.body;
    auto code = status.get();
    ASSERT_TRUE(code.ok) << code.body;
    EXPECT_EQ(Json::parse(code.body).get<std::uint32_t>(), 128u + SIGKILL);
    auto read = pending_read.get();
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.body, "EOF");
}

TEST_F(Pty, APendingReadWakesOnKillWhileAnEscapedProcessHoldsTheTerminal) {
    // A process in a session of its own keeps the terminal open and is out of reach of the hang-up.
    auto pid = spawn(bash_args("setsid sleep 1000 & echo escaped=$!; exec sleep 1000"));
    auto out = read_until(pid, "\r\n");
    int escaped = std::stoi(out.substr(out.find('=') + 1));
    auto pending_read = pty_call_async(*app, "read", {{"pid", pid}});
    EXPECT_EQ(pending_read.wait_for(200ms), std::future_status::timeout);
    EXPECT_TRUE(pty("kill", {{"pid", pid}}).ok);
    ASSERT_EQ(pending_read.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(pending_read.get().body, "EOF");
    ::kill(escaped, SIGKILL);
}

TEST_F(Pty, KillHangsUpTheShellsJob) {
    // Without job control bash keeps its background child in the shell's own group.
    auto pid = spawn(bash_args("sleep 1000 & echo child=$!; wait"));
    auto out = read_until(pid, "\r\n");
    int child = std::stoi(out.substr(out.find('=') + 1));
    ASSERT_TRUE(running(child));
    ASSERT_TRUE(pty("kill", {{"pid", pid}}).ok);
    for (int i = 0; i < 500 && running(child); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(running(child)) << "the shell's background child " << child << " outlived the kill";
}

TEST_F(Pty, NoChildHoldsAnotherSessionsTerminal) {
    auto before = open_descriptors();
    auto other = spawn(spawn_args("bash", {"--noprofile", "--norc", "-i"}));
    // Whatever else the host starts (git, another shell) must not inherit this session's descriptors.
    int added = 0;
    for (int fd : open_descriptors()) {
        if (before.contains(fd)) continue;
        ++added;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd << " is inherited by children";
    }
    EXPECT_GT(added, 0);
    auto pid = spawn(spawn_args("ls", {"/proc/self/fd"}));
    std::istringstream listing(read_until(pid));
    std::set<std::string> fds{std::istream_iterator<std::string>(listing), {}};
    // 0 to 2 are the terminal; 3 is the folder ls itself is listing.
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "3"}));
    EXPECT_TRUE(pty("kill", {{"pid", other}}).ok);
}

TEST_F(Pty, AfterTheProgramEndsTheSessionStaysUntilKill) {
    auto pid = spawn(bash_args("exit 0"));
    EXPECT_EQ(exit_code(pid), 0u);
    auto resized = pty("resize", {{"pid", pid}, {"cols", 100}, {"rows", 30}});
    EXPECT_TRUE(resized.ok) << resized.body;
    auto wrote = pty("write", {{"pid", pid}, {"data", "x"}});
    EXPECT_NE(wrote.body, "Unavaliable pid");
    EXPECT_TRUE(pty("kill", {{"pid", pid}}).ok);
    EXPECT_EQ(pty("kill", {{"pid", pid}}).body, "Unavaliable pid");
}

TEST_F(Pty, ArgumentsAreCheckedByTheBridge) {
    struct Case {
        const char* command;
        Json args;
        std::string message;
    };
    auto with = [](Json args, const char* key, Json value) {
        args[key] = std::move(value);
        return args;
    };
    const Json good = bash_args("exit 0");
    const Case cases[] = {
        {"spawn", with(good, "cols", nullptr), "command spawn missing required key cols"},
        {"spawn", with(good, "rows", -1),
         "invalid args `rows` for command `spawn`: invalid value: integer `-1`, expected u16"},
        {"spawn", with(good, "cols", 65536),
         "invalid args `cols` for command `spawn`: invalid value: integer `65536`, expected u16"},
        {"spawn", with(good, "encoding", 5),
         "invalid args `encoding` for command `spawn`: invalid type: integer `5`, expected a string"},
        {"spawn", with(good, "handleFlowControl", "yes"),
         "invalid args `handleFlowControl` for command `spawn`: invalid type: string \"yes\", expected a boolean"},
        {"spawn", with(good, "env", {{"A", 1}}),
         "invalid args `env` for command `spawn`: invalid type: integer `1`, expected a string"},
        {"write", {{"pid", 0}}, "command write missing required key data"},
        {"resize", {{"pid", 77}, {"cols", 10}}, "command resize missing required key rows"},
        {"read", {{"pid", "0"}}, "invalid args `pid` for command `read`: invalid type: string \"0\", expected u32"},
    };
    for (const auto& c : cases) {
        auto reply = pty(c.command, c.args);
        EXPECT_FALSE(reply.ok) << c.command;
        EXPECT_EQ(reply.body, c.message) << c.command;
    }
    EXPECT_EQ(app->state_of<PtySessionTable>().size(), 0u);
}

TEST_F(Pty, ASecondInitializeKeepsTheTable) {
    auto pid = spawn(bash_args("exit 0"));
    ASSERT_TRUE(app->plugin("pty")->initialize(*app));
    EXPECT_NE(pty("exitstatus", {{"pid", pid}}).body, "Unavaliable pid");
}

// A page whose process ended leaves no shell behind, and the page that comes next hears which
// shells went with it.
TEST_F(Pty, APageThatEndsTakesItsShellsAndTheNextPageIsToldWhich) {
    std::string folder = std::filesystem::temp_directory_path().string();
    auto first = spawn(
        spawn_args("bash", {"--noprofile", "--norc", "-c", "echo pid=$$; exec sleep 600"}, 80, 24, folder));
    auto second = spawn(bash_args("echo pid=$$; exec sleep 600"));
    std::vector<int> pids;
    for (auto id : {first, second}) {
        auto out = read_until(id, "\n");
        pids.push_back(std::stoi(out.substr(out.find("pid=") + 4)));
        ASSERT_TRUE(running(pids.back()));
    }

    app->reset_page(korvel::shell::PageReset{"main", true}, "crashed");

    for (int pid : pids) {
        for (int i = 0; i < 500 && running(pid); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(running(pid)) << "shell " << pid << " outlived its page";
    }
    EXPECT_EQ(app->state_of<PtySessionTable>().size(), 0u);
    std::string error;
    EXPECT_FALSE(read_chunk(first, &error));
    EXPECT_EQ(error, kUnknownSession);

    auto told = korvel::testkit::delivered_on_listen(*app, korvel::shell::kPageRecoveredEvent);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(Json::parse(told[0]), (Json{{"cause", "crashed"}, {"ended", {"bash in " + folder, "bash"}}}));
}

// A plain reload also ends what the old page left running, but nothing is announced.
TEST_F(Pty, AReloadEndsTheOldPagesShellsQuietly) {
    auto id = spawn(bash_args("exec sleep 600"));
    app->reset_page(korvel::shell::PageReset{"main", false});
    EXPECT_EQ(app->state_of<PtySessionTable>().size(), 0u);
    EXPECT_TRUE(korvel::testkit::delivered_on_listen(*app, korvel::shell::kPageRecoveredEvent).empty());
    std::string error;
    EXPECT_FALSE(read_chunk(id, &error));
}

// Output already waiting is answered within the dispatch, with no trip through the pool; a read
// with nothing to read waits on the pool and answers when output comes, in the same order.
TEST_F(Pty, WaitingOutputIsAnsweredInTheDispatchAndAnEmptyReadWaits) {
    korvel::testkit::TempDir dir;
    const auto written = dir.path / "written";
    // A raw terminal: 3,000 bytes untouched, then a file that says the write has returned (so
    // the bytes wait in the terminal), then whatever the test types comes back unchanged.
    auto pid = spawn(
        bash_args("stty raw -echo; head -c 3000 /dev/zero | tr '\\0' w; touch '" + written.string() + "'; exec cat"));
    for (int i = 0; i < 200 && !std::filesystem::exists(written); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(written));

    std::string got;
    while (got.size() < 3000) {
        auto read = pty_call_async(*app, "read", {{"pid", pid}});
        ASSERT_EQ(read.wait_for(0ms), std::future_status::ready) << "after " << got.size() << " bytes";
        auto reply = read.get();
        ASSERT_TRUE(reply.ok) << reply.body;
        got += reply.body;
    }
    EXPECT_EQ(got, std::string(3000, 'w'));

    auto pending = pty_call_async(*app, "read", {{"pid", pid}});
    EXPECT_EQ(pending.wait_for(200ms), std::future_status::timeout);
    EXPECT_TRUE(pty("write", {{"pid", pid}, {"data", "echo"}}).ok);
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    std::string echoed = pending.get().body;
    while (echoed.size() < 4) {
        auto more = read_chunk(pid);
        ASSERT_TRUE(more);
        echoed += *more;
    }
    EXPECT_EQ(echoed, "echo");
    EXPECT_TRUE(pty("kill", {{"pid", pid}}).ok);
}

// A page keeps several reads asked for at once; whatever way each is answered (from output
// already waiting, or on the pool once output comes), joined in the order they were asked for
// they give the output exactly.
TEST_F(Pty, ReadsAskedForTogetherAnswerInTheOrderTheyWereAskedFor) {
    struct Case {
        const char* what;
        bool write_after_asking;
    };
    for (const Case& c : {Case{"output already waiting", false}, Case{"output that comes while reads wait", true}}) {
        SCOPED_TRACE(c.what);
        korvel::testkit::TempDir dir;
        const auto go = dir.path / "go";
        // Raw and silent, cat hands back exactly what it was sent; the numbered lines wait for
        // the file `go`, so the reads can be asked for before them or after them.
        auto pid = spawn(bash_args("stty raw -echo; echo ready; while [ ! -e '" + go.string() +
                                   "' ]; do sleep 0.01; done; seq 1 20000; printf '<seq>'; exec cat"));
        read_until(pid, "ready");
        std::string expected;
        for (int i = 1; i <= 20000; ++i) expected += std::to_string(i) + "\n";
        expected += "<seq>";
        for (int i = 0; i < 200; ++i)
            expected += "<" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 5) * 90, '.') + ">";

        std::deque<std::future<Reply>> asked;
        const auto ask = [&] { asked.push_back(pty_call_async(*app, "read", {{"pid", pid}})); };
        if (!c.write_after_asking) {
            std::ofstream(go.string()).put('\n');
            std::this_thread::sleep_for(300ms);
        }
        for (int i = 0; i < 16; ++i) ask();
        if (c.write_after_asking) std::ofstream(go.string()).put('\n');
        std::vector<std::future<Reply>> writes;
        std::string out;
        while (out.size() < expected.size()) {
            // Typed once the numbers are through; read while the writes go, or a full terminal
            // would hold them up.
            if (writes.empty() && out.find("<seq>") != std::string::npos) {
                for (int i = 0; i < 200; ++i) {
                    std::string piece = "<" + std::to_string(i) +
                                        std::string(static_cast<std::size_t>(i % 5) * 90, '.') + ">";
                    writes.push_back(pty_call_async(*app, "write", {{"pid", pid}, {"data", piece}}));
                }
            }
            ASSERT_EQ(asked.front().wait_for(10s), std::future_status::ready)
                << "after " << out.size() << " bytes: " << out.substr(out.size() > 300 ? out.size() - 300 : 0);
            auto reply = asked.front().get();
            asked.pop_front();
            ASSERT_TRUE(reply.ok) << reply.body;
            ASSERT_TRUE(reply.bytes);
            ASSERT_GE(reply.body.size(), 1u);
            ASSERT_LE(reply.body.size(), 4096u);
            out += reply.body;
            ask();
        }
        EXPECT_EQ(out, expected);
        for (auto& w : writes) EXPECT_EQ(w.get().body, "null");
        EXPECT_TRUE(pty("kill", {{"pid", pid}}).ok);
        // The reads still waiting end with the session, each with an answer.
        for (auto& pending : asked) {
            ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
            EXPECT_FALSE(pending.get().ok);
        }
    }
}
