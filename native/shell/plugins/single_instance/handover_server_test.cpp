#include "handover_server.hpp"
#include "handover_test_support.hpp"

#include "korvel/shell/system_error.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

using namespace korvel::single_instance;
using korvel::single_instance::testing::claim_listener;
using korvel::shell::UniqueFd;
using korvel::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Runs the default main context until `done` holds; gives up after a minute so that a fault
// fails the test instead of hanging it. `done` is asked once per turn, because it may use up
// what it waits for: a child's exit status can be collected only once.
template <class Done>
bool run_until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr)) g_usleep(1000);
    }
    return true;
}

// A peer that connects and then sends `text` (possibly nothing) and stays connected.
UniqueFd connect_peer(const fs::path& socket) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    // The listener's queue is short: let the server take the waiting ones, then try again.
    while (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN)
            throw std::runtime_error(std::string("connect: ") + korvel::shell::system_error_text(errno));
        g_main_context_iteration(nullptr, FALSE);
    }
    return fd;
}

// Whether the server has closed its end: the peer reads the end of the stream.
bool closed_by_server(int fd) {
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// A later start in a child process; its exit code says whether the hand-over was confirmed.
pid_t send_from_child(const fs::path& socket, const Handover& handover) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(send(socket, handover) ? 0 : 1);
    return pid;
}

std::optional<int> exited(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Silent peers used to take a thread each and hold back the starts behind them.
TEST(HandoverServer, SilentPeersGetNoThreadAndDoNotHoldUpARealStart) {
    TempDir dir;
    auto endpoint = endpoint_for(dir.path, "io.korvel.test");
    std::vector<Handover> received;
    // Far longer than a start waits for its confirmation, so the real start can only succeed
    // if it is served while the silent peers still wait.
    HandoverServer server(
        claim_listener(endpoint), [&](Handover h) { received.push_back(std::move(h)); }, nullptr,
        std::chrono::minutes(5));
    const std::size_t threads_before = thread_count();

    std::vector<UniqueFd> silent;
    for (int i = 0; i < 600; ++i) silent.push_back(connect_peer(endpoint.socket));
    ASSERT_TRUE(run_until([&] { return server.accepted() == 600; }));
    EXPECT_EQ(thread_count(), threads_before);
    EXPECT_EQ(server.waiting(), kMaxWaitingPeers);
    // The newest stay; those that waited longest were let go.
    for (std::size_t i = 0; i < silent.size(); ++i)
        EXPECT_EQ(closed_by_server(silent[i].get()), i < silent.size() - kMaxWaitingPeers) << "peer " << i;

    const Handover real{{"/usr/bin/korvel", "-x", "/srv/project"}, "/srv"};
    pid_t child = send_from_child(endpoint.socket, real);
    std::optional<int> code;
    ASSERT_TRUE(run_until([&] { return (code = exited(child)).has_value(); }));
    EXPECT_EQ(*code, 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].argv, real.argv);
    EXPECT_EQ(received[0].cwd, real.cwd);
    // The silent ones are still waiting. A real start whose message came a moment after its
    // connection waited too, in the place of the one that had waited longest.
    EXPECT_GE(server.waiting(), kMaxWaitingPeers - 1);
    EXPECT_LE(server.waiting(), kMaxWaitingPeers);
    EXPECT_EQ(thread_count(), threads_before);
}

TEST(HandoverServer, APeerThatStallsIsDroppedAtItsDeadline) {
    TempDir dir;
    auto endpoint = endpoint_for(dir.path, "io.korvel.test");
    std::vector<Handover> received;
    HandoverServer server(
        claim_listener(endpoint), [&](Handover h) { received.push_back(std::move(h)); }, nullptr,
        std::chrono::milliseconds(200));
    // One says nothing, one stops halfway through its message.
    UniqueFd silent = connect_peer(endpoint.socket);
    UniqueFd halfway = connect_peer(endpoint.socket);
    std::string message = encode(Handover{{"korvel", "/tmp"}, "/"});
    ASSERT_GT(::send(halfway.get(), message.data(), message.size() / 2, MSG_NOSIGNAL), 0);
    ASSERT_TRUE(run_until([&] { return server.accepted() == 2 && server.waiting() == 0; }));
    EXPECT_TRUE(closed_by_server(silent.get()));
    EXPECT_TRUE(closed_by_server(halfway.get()));
    EXPECT_TRUE(received.empty());
}

// A message larger than the socket's buffer arrives in many reads.
TEST(HandoverServer, LargeMessagesArriveWholeAndOversizedOnesAreRefused) {
    TempDir dir;
    auto endpoint = endpoint_for(dir.path, "io.korvel.test");
    std::vector<Handover> received;
    HandoverServer server(claim_listener(endpoint), [&](Handover h) { received.push_back(std::move(h)); });

    Handover large{{"korvel"}, "/"};
    for (int i = 0; i < 12; ++i) large.argv.push_back(std::string(100000, static_cast<char>('a' + i)));
    pid_t child = send_from_child(endpoint.socket, large);
    std::optional<int> code;
    ASSERT_TRUE(run_until([&] { return (code = exited(child)).has_value(); }));
    EXPECT_EQ(*code, 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].argv, large.argv);

    // A peer that ignores the cap is cut off once it passes it.
    UniqueFd flood = connect_peer(endpoint.socket);
    const std::string chunk(65536, 'x');
    std::size_t sent = 0;
    ASSERT_TRUE(run_until([&] {
        ssize_t n = ::send(flood.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<std::size_t>(n);
        return n < 0 && (errno == EPIPE || errno == ECONNRESET);
    }));
    EXPECT_GT(sent, kMaxHandoverBytes);
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(server.waiting(), 0u);
}
