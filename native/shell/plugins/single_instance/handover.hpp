#pragma once
// How a second start of the program finds the running copy and hands it its arguments:
// a lock file that the running copy holds for its whole life, and a Unix-domain socket
// beside it on which the running copy listens. Both are keyed by the application's
// identifier. Nothing here needs a display.

#include "korvel/shell/result.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvel::single_instance {

using shell::Result;
using shell::UniqueFd;

// What a second start hands over: its arguments (the program path first) and its working
// folder, so that relative arguments can be resolved where the user typed them.
struct Handover {
    std::vector<std::string> argv;
    std::string cwd;
};

// A message larger than this is refused: the running copy reads it whole into memory. It holds
// more than the system lets one program start with by default (2 MB of arguments).
inline constexpr std::size_t kMaxHandoverBytes = 4 * 1024 * 1024;

std::string encode(const Handover& handover);
Result<Handover> decode(std::string_view text);

struct Endpoint {
    std::filesystem::path lock;
    std::filesystem::path socket;
};

// The lock and socket for `identifier` in `runtime_dir`. The user id is part of the names,
// so users who share a temporary folder never meet.
Endpoint endpoint_for(const std::filesystem::path& runtime_dir, const std::string& identifier);

// The running copy's side: holds the lock and listens. The socket file is removed when it
// goes away.
class Listener {
public:
    Listener(UniqueFd lock, UniqueFd socket, std::filesystem::path socket_path);
    Listener(Listener&&) noexcept = default;
    Listener& operator=(Listener&&) noexcept = default;
    ~Listener();

    // Non-blocking; accept() fails with EAGAIN when nobody waits.
    int fd() const { return socket_.get(); }

private:
    UniqueFd lock_;
    UniqueFd socket_;
    std::filesystem::path socket_path_;
};

// Another copy holds the lock.
struct RunningCopy {};

// Takes the lock and listens, or finds that another copy holds it. An error means neither
// could be decided (the folder is not writable, the lock belongs to another user, ...).
Result<std::variant<Listener, RunningCopy>> claim(const Endpoint& endpoint);

// Sends the hand-over to the running copy and waits until it confirms that it read the
// message whole. Refuses a listener that belongs to another user.
Result<void> send(const std::filesystem::path& socket, const Handover& handover,
                  std::chrono::milliseconds wait = std::chrono::seconds(10));

// Refuses a connection whose other end is another user.
Result<void> check_peer(int connection);

// Adds what `connection` has for reading now to `message`, without waiting: More when the
// peer may still send, Ended once it has finished. Refuses a message over the size cap.
enum class ReadProgress { More, Ended };
Result<ReadProgress> read_available(int connection, std::string& message);

// Reads one hand-over from an accepted connection, waiting at most `wait`. Refuses a peer of
// another user and a message over the size cap.
Result<Handover> receive(int connection, std::chrono::milliseconds wait = std::chrono::seconds(5));

// Tells the sender that its hand-over is taken care of, so it can end.
void confirm(int connection);

}  // namespace korvel::single_instance
