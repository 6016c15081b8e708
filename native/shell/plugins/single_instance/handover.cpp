/*
 * Lets one copy of the program own a lock and a socket, and lets later starts pass it their
 * arguments over that socket. claim() takes the lock first and only then replaces and binds the
 * socket, so holding the lock is what gives the right to touch the socket file. send() connects,
 * checks the peer's user, writes one JSON message and shuts down its writing side; that end of
 * stream marks the message as complete. The reader collects it with read_available(), passes it to
 * decode(), and answers through confirm() with the one byte send() waits for.
 */
#include "handover.hpp"

#include "korvel/shell/system_error.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace korvel::single_instance {

namespace fs = std::filesystem;
using shell::make_error;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kAck = 'k';

std::string system_error(const std::string& what, int error) { return what + ": " + shell::system_error_text(error); }

// sun_path must hold the path and its closing zero: with the 108 bytes Linux gives it, a path of
// 107 bytes fits and one of 108 is refused rather than cut short.
Result<sockaddr_un> address_of(const fs::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = socket.native();
    if (text.size() >= sizeof(address.sun_path))
        return make_error("the socket path " + text + " is too long for a Unix-domain socket");
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The user on the other end of a connected Unix-domain socket.
Result<uid_t> peer_uid(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return make_error(system_error("could not read the peer's credentials", errno));
    return cred.uid;
}

// Clamped at 0 because poll() takes a negative timeout as no limit, so a passed deadline would
// otherwise wait for ever.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for `fd` to become readable; false when the deadline passed first.
Result<bool> wait_readable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew on each turn, so signals that interrupt poll() do not
        // stretch the wait. A hang-up also counts as readable, and the recv() that follows then
        // sees the end.
        int rc = ::poll(&p, 1, remaining_ms(deadline));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return make_error(system_error("could not wait for the other copy", errno));
    }
}

}  // namespace

std::string encode(const Handover& handover) {
    nlohmann::json message{{"argv", handover.argv}, {"cwd", handover.cwd}};
    // An argument that is not valid UTF-8 cannot travel as JSON text; it arrives with
    // replacement characters, which names no folder and no link.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<Handover> decode(std::string_view text) {
    // Parses without exceptions: bad text, the empty string included, comes back as a discarded
    // value and turns into an error below. Other keys are ignored, and an empty argv is accepted.
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return make_error("the hand-over message is not a JSON object");
    auto argv = message.find("argv");
    auto cwd = message.find("cwd");
    if (argv == message.end() || !argv->is_array() || cwd == message.end() || !cwd->is_string())
        return make_error("the hand-over message lacks its arguments or working folder");
    Handover handover;
    for (const auto& arg : *argv) {
        if (!arg.is_string()) return make_error("the hand-over message holds an argument that is not text");
        handover.argv.push_back(arg.get<std::string>());
    }
    handover.cwd = cwd->get<std::string>();
    return handover;
}

// For the identifier io.korvel.test and user 1000 the files are io.korvel.test-1000.lock and
// io.korvel.test-1000.sock.
Endpoint endpoint_for(const fs::path& runtime_dir, const std::string& identifier) {
    const std::string stem = identifier + "-" + std::to_string(::geteuid());
    return Endpoint{runtime_dir / (stem + ".lock"), runtime_dir / (stem + ".sock")};
}

Listener::Listener(UniqueFd lock, UniqueFd socket, fs::path socket_path)
    : lock_(std::move(lock)), socket_(std::move(socket)), socket_path_(std::move(socket_path)) {}

Listener::~Listener() {
    // Only the holder of the lock ever binds the socket, so the file is still ours.
    if (socket_ && lock_) ::unlink(socket_path_.c_str());
}

Result<std::variant<Listener, RunningCopy>> claim(const Endpoint& endpoint) {
    // Checked before anything is created, so a path that is too long leaves no lock file behind.
    auto address = address_of(endpoint.socket);
    if (!address) return address.error();

    // O_NOFOLLOW and the owner check keep another user's planted file or link from
    // standing in for our lock in a shared temporary folder.
    UniqueFd lock(::open(endpoint.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return make_error(system_error("could not open the lock file " + endpoint.lock.string(), errno));
    struct stat st {};
    if (::fstat(lock.get(), &st) != 0) return make_error(system_error("could not read the lock file", errno));
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return make_error("the lock file " + endpoint.lock.string() + " is not a file of this user");
    // The lock belongs to the open file and the kernel drops it when the process ends, even by a
    // crash. The lock file itself stays in place: removing it could let two copies lock two
    // different files under one name.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::variant<Listener, RunningCopy>(RunningCopy{});
        return make_error(system_error("could not lock " + endpoint.lock.string(), errno));
    }

    // A socket file left by a copy that crashed is stale: the lock proves nobody serves it.
    if (::unlink(endpoint.socket.c_str()) != 0 && errno != ENOENT)
        return make_error(system_error("could not remove the stale socket " + endpoint.socket.string(), errno));
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return make_error(system_error("could not create a Unix-domain socket", errno));
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0)
        return make_error(system_error("could not bind " + endpoint.socket.string(), errno));
    // Nobody can connect before listen(), so the mode is right before the first peer comes.
    if (::chmod(endpoint.socket.c_str(), 0600) != 0 || ::listen(socket.get(), 16) != 0) {
        // Kept now because unlink() may overwrite errno.
        int error = errno;
        ::unlink(endpoint.socket.c_str());
        return make_error(system_error("could not listen on " + endpoint.socket.string(), error));
    }
    return std::variant<Listener, RunningCopy>(Listener(std::move(lock), std::move(socket), endpoint.socket));
}

Result<void> send(const fs::path& socket_path, const Handover& handover, std::chrono::milliseconds wait) {
    auto address = address_of(socket_path);
    if (!address) return address.error();
    const std::string message = encode(handover);
    if (message.size() > kMaxHandoverBytes)
        return make_error("the arguments come to " + std::to_string(message.size()) +
                          " bytes, more than the running copy takes (" + std::to_string(kMaxHandoverBytes) + ")");

    const auto deadline = Clock::now() + wait;
    UniqueFd fd;
    for (;;) {
        // Each try takes a new socket, since one whose connect() failed is not reliably usable
        // again, and its timeout has to match the time that is left.
        fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) return make_error(system_error("could not create a Unix-domain socket", errno));
        // A running copy that hangs must not hold this start for ever: connecting to a full
        // queue and sending to a full buffer give up at the deadline.
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        // With 2500000 microseconds left this gives 2 s and 500000 us. A passed deadline gives 1
        // us, because a timeout of zero means none at all and could block for ever.
        timeval limit{static_cast<time_t>(left > 0 ? left / 1000000 : 0),
                      static_cast<suseconds_t>(left > 0 ? left % 1000000 : 1)};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) == 0) break;
        // ENOENT fits the time before bind(), ECONNREFUSED the time between bind() and listen().
        // Other errors end the attempt at once, among them the EAGAIN of a connect() that timed
        // out on a full queue.
        int error = errno;
        // The running copy may hold the lock and not listen yet: it is starting too.
        bool starting = error == ENOENT || error == ECONNREFUSED;
        if (!starting || Clock::now() >= deadline)
            return make_error(system_error("could not reach the running copy at " + socket_path.string(), error));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The check comes before the first byte is written, so another user's listener learns nothing
    // of the arguments.
    auto uid = peer_uid(fd.get());
    if (!uid) return uid.error();
    if (*uid != ::geteuid()) return make_error("the socket " + socket_path.string() + " is served by another user");

    std::size_t sent = 0;
    while (sent < message.size()) {
        ssize_t n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // The socket is a blocking one, so EAGAIN here means that the send timeout ran out.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return make_error("the running copy did not take the arguments in time");
        if (n <= 0) return make_error(system_error("could not send the arguments to the running copy", errno));
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd.get(), SHUT_WR);

    // Shutting down only the writing side lets the reader see the end while this side can still
    // receive the answer. A connection closed without an answer reads as 0 bytes and gives the
    // error below.
    auto readable = wait_readable(fd.get(), deadline);
    if (!readable) return readable.error();
    char ack = 0;
    if (!*readable || ::recv(fd.get(), &ack, 1, 0) != 1 || ack != kAck)
        return make_error("the running copy did not confirm the hand-over");
    return {};
}

Result<void> check_peer(int connection) {
    auto uid = peer_uid(connection);
    if (!uid) return uid.error();
    if (*uid != ::geteuid()) return make_error("refused a hand-over from another user");
    return {};
}

Result<ReadProgress> read_available(int connection, std::string& message) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(connection, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadProgress::More;
        if (n < 0) return make_error(system_error("could not read the hand-over", errno));
        if (n == 0) return ReadProgress::Ended;
        // Checked before appending, so the message does not grow past the cap; one of exactly that
        // size is still taken.
        if (message.size() + static_cast<std::size_t>(n) > kMaxHandoverBytes)
            return make_error("refused a hand-over larger than " + std::to_string(kMaxHandoverBytes) + " bytes");
        message.append(buffer, static_cast<std::size_t>(n));
    }
}

// Alternates between draining the socket and waiting for more, against one deadline for the whole
// message, so data that trickles in does not renew the wait. The caller still has to call
// confirm(), or the sender reports a failure.
Result<Handover> receive(int connection, std::chrono::milliseconds wait) {
    if (auto peer = check_peer(connection); !peer) return peer.error();
    const auto deadline = Clock::now() + wait;
    std::string message;
    for (;;) {
        auto progress = read_available(connection, message);
        if (!progress) return progress.error();
        if (*progress == ReadProgress::Ended) return decode(message);
        auto readable = wait_readable(connection, deadline);
        if (!readable) return readable.error();
        if (!*readable) return make_error("the other copy did not finish its hand-over in time");
    }
}

// The result is ignored: a sender that has gone already needs no answer, and MSG_NOSIGNAL keeps
// its absence from ending this process with SIGPIPE.
void confirm(int connection) { ::send(connection, &kAck, 1, MSG_NOSIGNAL); }

}  // namespace korvel::single_instance
