// Many spawn / kill cycles must leave the host as it was: no zombie or stray child, no extra
// thread, no extra open descriptor.

#include "pty_session_table.hpp"
#include "pty_test_support.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

using namespace korvel::terminal;
using namespace korvel::terminal::testing;
using namespace std::chrono_literals;

namespace {

int entries_in(const char* folder) {
    int n = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') ++n;
        ::closedir(dir);
    }
    return n;
}

// Processes whose parent is this one, zombies included.
int children_of_this_process() {
    int n = 0;
    const std::string self = std::to_string(::getpid());
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* e = ::readdir(proc)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
            std::string line;
            std::getline(stat, line);
            auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state, ppid;
            rest >> state >> ppid;
            if (ppid == self) ++n;
        }
        ::closedir(proc);
    }
    return n;
}

struct HostCounts {
    int descriptors;
    int threads;
    int children;
};

HostCounts counts() { return {entries_in("/proc/self/fd"), entries_in("/proc/self/task"), children_of_this_process()}; }

// One cycle, with the commands a terminal pane has in flight when it closes.
void cycle(korvel::shell::App& app, int i) {
    auto spawned = pty_call(app, "spawn", spawn_args("bash", {"--noprofile", "--norc", "-i"}));
    ASSERT_TRUE(spawned.ok) << spawned.body;
    Json pid = {{"pid", Json::parse(spawned.body)}};
    std::vector<std::future<Reply>> in_flight;
    if (i % 2 == 0) in_flight.push_back(pty_call_async(app, "read", pid));
    if (i % 3 == 0) in_flight.push_back(pty_call_async(app, "exitstatus", pid));
    if (i % 5 == 0) {
        Json input = pid;
        input["data"] = "echo hello\r";
        in_flight.push_back(pty_call_async(app, "write", input));
    }
    auto killed = pty_call(app, "kill", pid);
    ASSERT_TRUE(killed.ok) << killed.body;
    for (auto& f : in_flight) ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
}

}  // namespace

TEST(PtySoak, FiveHundredSpawnKillCyclesLeaveNothingBehind) {
    auto app = pty_app();
    // Warm the pools up first: their idle threads are part of the host, not a leak.
    for (int i = 0; i < 30; ++i) cycle(*app, i);
    auto settled = [](auto done) {
        for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(50ms))
            if (done(counts())) return;
    };
    settled([](const HostCounts& c) { return c.children == 0; });
    const HostCounts before = counts();
    ASSERT_EQ(before.children, 0);

    for (int i = 0; i < 500; ++i) {
        cycle(*app, i);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(app->state_of<PtySessionTable>().size(), 0u);

    // Killed programs are collected in the background and idle pool threads leave after a while.
    settled([&](const HostCounts& c) {
        return c.children == 0 && c.descriptors <= before.descriptors && c.threads <= before.threads;
    });
    const HostCounts after = counts();
    EXPECT_EQ(after.children, 0);
    EXPECT_LE(after.descriptors, before.descriptors);
    EXPECT_LE(after.threads, before.threads);
}
