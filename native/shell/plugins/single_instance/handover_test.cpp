/*
 * Checks the hand-over from both ends, with real locks, sockets and processes in a temporary
 * folder. In several tests a forked child plays the other copy, so that a lock attempt or a user
 * id belongs to a separate process, and its exit code carries the result back; the oversized
 * message comes from a thread instead. The parent accepts, reads and confirms by hand, without a
 * main loop. The last test needs root, since it switches its children to a second user.
 */
#include "handover.hpp"
#include "handover_test_support.hpp"

#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace korvel::single_instance;
using korvel::single_instance::testing::claim_listener;
namespace fs = std::filesystem;

namespace {

using korvel::testkit::TempDir;

// Waits at most 20 seconds, so a child that does not connect gives -1 and a failed test instead of
// a hanging one. The accepted socket is blocking.
int accept_one(const Listener& listener) {
    pollfd p{listener.fd(), POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return -1;
    return ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
}

// Runs `body` in a child process and returns its exit code.
template <class Body>
pid_t fork_child(Body body) {
    pid_t pid = ::fork();
    // _exit() ends the child without running destructors or exit handlers, so it cannot remove the
    // parent's socket file through its copy of a Listener.
    if (pid == 0) ::_exit(body());
    return pid;
}

int wait_child(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 plus the signal's number, so SIGKILL (9) reads as 137
    // and is not taken for a 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr uid_t kNobody = 65534;

}  // namespace

TEST(Handover, MessagesSurviveEncoding) {
    // The arguments include an empty one, characters that JSON must escape, a line break and text
    // beyond ASCII; all must come back unchanged.
    Handover handover{{"/usr/bin/korvel", "-x", "", "with blank", "quote\"and\\slash", "line\nbreak", "ünïcødé",
                       "korvelspace://auth?token=abc&state=1"},
                      "/home/u/my project"};
    auto decoded = decode(encode(handover));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->argv, handover.argv);
    EXPECT_EQ(decoded->cwd, handover.cwd);
}

TEST(Handover, MalformedMessagesAreRefused) {
    // In turn: nothing at all, no object, no cwd, argv not an array, an argument that is a number,
    // cwd a number, and a missing closing brace.
    for (const char* text : {"", "[]", "{\"argv\":[\"a\"]}", "{\"argv\":\"a\",\"cwd\":\"/\"}",
                             "{\"argv\":[1],\"cwd\":\"/\"}", "{\"argv\":[],\"cwd\":2}", "{\"argv\":[], \"cwd\":\"/\""})
        EXPECT_FALSE(decode(text)) << text;
}

TEST(Handover, OnlyOneCopyHoldsTheLockAndALaterOneTakesOver) {
    TempDir dir;
    auto endpoint = endpoint_for(dir.path, "io.korvel.test");
    {
        Listener first = claim_listener(endpoint);
        EXPECT_TRUE(fs::exists(endpoint.socket));
        EXPECT_EQ(fs::status(endpoint.socket).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // Another process sees the running copy.
        pid_t child = fork_child([&] {
            // The child opens the lock file anew, so its flock() conflicts with the parent's lock
            // although it also inherited that descriptor.
            auto claimed = claim(endpoint);
            return claimed && std::holds_alternative<RunningCopy>(*claimed) ? 0 : 1;
        });
        EXPECT_EQ(wait_child(child), 0);
    }
    EXPECT_FALSE(fs::exists(endpoint.socket));
    // A socket file left behind by a copy that crashed does not stop the next start.
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, endpoint.socket.c_str());
    // bind() creates the file and close() does not remove it, which leaves what a crash would: a
    // socket file that nobody serves.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    EXPECT_NO_THROW(claim_listener(endpoint));
}

TEST(Handover, ALaterStartHandsItsArgumentsToTheRunningCopy) {
    TempDir dir;
    auto endpoint = endpoint_for(dir.path, "io.korvel.test");
    Listener listener = claim_listener(endpoint);
    pid_t child = fork_child([&] {
        auto sent = send(endpoint.socket, Handover{{"korvel", "-x", "."}, "/srv/work"});
        return sent ? 0 : 1;
    });
    int connection = accept_one(listener);
    ASSERT_GE(connection, 0);
    auto received = receive(connection);
    // Answered and closed before the checks, so that the child can end even when one of them
    // fails.
    confirm(connection);
    ::close(connection);
    ASSERT_TRUE(received) << received.error().message;
    EXPECT_EQ(received->argv, (std::vector<std::string>{"korvel", "-x", "."}));
    EXPECT_EQ(received->cwd, "/srv/work");
    EXPECT_EQ(wait_child(child), 0);  // it ends only after the running copy confirmed
}

TEST(Handover, AMessageOverTheCapIsRefused) {
    TempDir dir;
    auto endpoint = endpoint_for(dir.path, "io.korvel.test");
    Listener listener = claim_listener(endpoint);
    // Writes from a thread of its own, because so large a message fills the socket's buffer and
    // the writer then blocks until receive() reads.
    std::thread writer([&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, endpoint.socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            std::string big(kMaxHandoverBytes + 1, 'a');
            std::size_t sent = 0;
            while (sent < big.size()) {
                ssize_t n = ::send(fd, big.data() + sent, big.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
        }
        ::close(fd);
    });
    int connection = accept_one(listener);
    ASSERT_GE(connection, 0);
    auto received = receive(connection);
    ::close(connection);
    // Joined after the close, which makes a writer still blocked in send() fail and leave its
    // loop.
    writer.join();
    ASSERT_FALSE(received);
    EXPECT_NE(received.error().message.find("larger than " + std::to_string(kMaxHandoverBytes) + " bytes"),
              std::string::npos);
    // The sending side refuses to build such a message in the first place.
    auto sent = send(endpoint.socket, Handover{{std::string(kMaxHandoverBytes, 'b')}, "/"});
    // The one argument already fills the cap of 4194304 bytes, so the JSON around it takes the
    // message over and send() stops before it connects.
    EXPECT_FALSE(sent);
}

TEST(Handover, APlantedLinkDoesNotServeAsTheLock) {
    TempDir dir;
    auto endpoint = endpoint_for(dir.path, "io.korvel.test");
    // The link points at nothing: an open that followed it with O_CREAT would create the target,
    // which the last check rules out.
    fs::create_symlink(dir.path / "elsewhere", endpoint.lock);
    auto claimed = claim(endpoint);
    EXPECT_FALSE(claimed);
    EXPECT_FALSE(fs::exists(dir.path / "elsewhere"));
}

// Both sides check who is on the other end, beyond the socket file's mode.
TEST(Handover, PeersOfAnotherUserAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    TempDir dir;
    ::chmod(dir.path.c_str(), 0777);
    auto endpoint = endpoint_for(dir.path, "io.korvel.test");

    // The running copy refuses a hand-over from another user.
    {
        Listener listener = claim_listener(endpoint);
        ::chmod(endpoint.socket.c_str(), 0666);  // take the mode out of the way
        pid_t child = fork_child([&] {
            // Exit code 2 keeps a failed switch of user apart from the 1 of a refused hand-over.
            if (::setresuid(kNobody, kNobody, kNobody) != 0) return 2;
            auto sent = send(endpoint.socket, Handover{{"korvel", "/tmp"}, "/"});
            return sent ? 0 : 1;
        });
        int connection = accept_one(listener);
        ASSERT_GE(connection, 0);
        auto received = receive(connection);
        ::close(connection);
        ASSERT_FALSE(received);
        EXPECT_EQ(received.error().message, "refused a hand-over from another user");
        EXPECT_EQ(wait_child(child), 1);  // not confirmed, so that start carries on by itself
    }

    // A later start refuses a listener that another user serves.
    int ready[2];
    // The child writes one byte here once its socket is bound and listening, so the parent's
    // send() meets a ready listener and the test is about the user alone.
    ASSERT_EQ(::pipe(ready), 0);
    fs::path foreign = dir.path / "foreign.sock";
    pid_t child = fork_child([&] {
        if (::setresuid(kNobody, kNobody, kNobody) != 0) return 2;
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, foreign.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0) return 3;
        ::chmod(foreign.c_str(), 0666);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        ::pause();
        return 0;
    });
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    auto sent = send(foreign, Handover{{"korvel", "korvelspace://auth?token=secret"}, "/"});
    ::kill(child, SIGKILL);
    wait_child(child);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_FALSE(sent);
    EXPECT_NE(sent.error().message.find("is served by another user"), std::string::npos);
}
