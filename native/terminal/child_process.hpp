#pragma once
// A terminal's child process: one handle that waits for it and a killer that signals it,
// sharing the knowledge of whether it has been reaped, so neither can reach a reused pid.

#include "korvel/shell/result.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace korvel::terminal {

using shell::UniqueFd;

// The child as the kernel knows it. While `reaped` is false (checked under `reap_mutex`) the
// pid, which is also the id of the child's process group and session, still belongs to it.
struct ProcessIdentity {
    pid_t pid = -1;
    UniqueFd pidfd;  // empty where the kernel offers no pidfd
    std::mutex reap_mutex;
    bool reaped = false;
};

class ChildProcess {
public:
    explicit ChildProcess(std::shared_ptr<ProcessIdentity> identity) : identity_(std::move(identity)) {}
    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;
    // A child still running when its handle goes (only at shutdown: `kill` reaps) is killed and
    // collected here, so the host never leaves a zombie or a stray shell behind.
    ~ChildProcess();

    // Blocks until the program has ended; then answers at once with the same code every time.
    // A program ended by a signal reports 128 + the signal, as shells do.
    shell::Result<std::uint32_t> wait();

    pid_t pid() const { return identity_ ? identity_->pid : -1; }

private:
    std::shared_ptr<ProcessIdentity> identity_;
    std::optional<std::uint32_t> exit_code_;
};

class ProcessKiller {
public:
    explicit ProcessKiller(std::shared_ptr<ProcessIdentity> identity) : identity_(std::move(identity)) {}

    // Hang-up to the child's process group, then a hard kill of the child. Does nothing once the
    // child has been reaped.
    void kill();

private:
    std::shared_ptr<ProcessIdentity> identity_;
};

// Opens a pidfd for `pid` (a child not yet reaped), or an empty descriptor where there is none.
UniqueFd open_pidfd(pid_t pid);

}  // namespace korvel::terminal
