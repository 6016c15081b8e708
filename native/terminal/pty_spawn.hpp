#pragma once
// Starts a program on a new pseudo terminal, as the session leader with the terminal as its
// controlling terminal.

#include "child_process.hpp"
#include "korvel/shell/result.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::terminal {

using shell::UniqueFd;

struct SpawnRequest {
    std::string file;
    std::vector<std::string> args;  // without the program name, which becomes argv[0]
    std::optional<std::string> cwd;
    std::map<std::string, std::string> env;
    std::uint16_t cols = 80;
    std::uint16_t rows = 24;
};

struct SpawnedPty {
    UniqueFd master;  // non-blocking and close-on-exec; the host keeps no slave side open
    ChildProcess child;
    ProcessKiller killer;
};

// Fails with the system's error text when the terminal cannot be opened or the program cannot
// be started (missing program, unusable working folder), and before anything starts when a
// string holds a NUL or an environment name is empty or holds "="; nothing stays open or
// running then.
shell::Result<SpawnedPty> spawn_pty(const SpawnRequest& request);

// Sets the terminal's size; the kernel tells the foreground job with SIGWINCH.
shell::Result<void> set_window_size(int master, std::uint16_t cols, std::uint16_t rows);

}  // namespace korvel::terminal
