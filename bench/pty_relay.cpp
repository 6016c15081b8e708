// A program on a pseudo terminal started as the pty plugin starts one, relayed to plain
// standard input and output: the pty behind the bare page of bench/terminal_anchor.mjs.
//
//   pty_relay COLS ROWS PROGRAM [ARGS...]
//
// Ends when the terminal's output ends, with the program's own exit code.

#include "pty_spawn.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, -1);
            continue;
        }
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pty_relay COLS ROWS PROGRAM [ARGS...]\n");
        return 2;
    }
    korvel::terminal::SpawnRequest request;
    request.cols = static_cast<std::uint16_t>(std::atoi(argv[1]));
    request.rows = static_cast<std::uint16_t>(std::atoi(argv[2]));
    request.file = argv[3];
    for (int i = 4; i < argc; ++i) request.args.emplace_back(argv[i]);
    auto spawned = korvel::terminal::spawn_pty(request);
    if (!spawned) {
        std::fprintf(stderr, "pty_relay: %s\n", spawned.error().message.c_str());
        return 1;
    }
    const int master = spawned->master.get();
    std::vector<char> buffer(1 << 16);
    bool input_open = true;
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, static_cast<short>(input_open ? POLLIN : 0), 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(master, buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;  // EIO: every holder of the terminal has gone
            if (!write_all(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(n))) break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (n <= 0) input_open = false;
            else if (!write_all(master, buffer.data(), static_cast<std::size_t>(n))) break;
        }
    }
    auto code = spawned->child.wait();
    return code ? static_cast<int>(*code) : 1;
}
