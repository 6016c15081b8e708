#include "child_process.hpp"

#include "os_error.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace korvel::terminal {

namespace {

// waitid on the pidfd where there is one, on the pid otherwise (kernels before 5.4 have pidfds
// but cannot wait on them); retried across signals. Either is safe: the pid stays ours until reaped.
int wait_for(const ProcessIdentity& id, siginfo_t& info, int options) {
    for (;;) {
        info = {};
        int rc = id.pidfd ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(id.pidfd.get()), &info, options)
                          : -1;
        if (!id.pidfd || (rc != 0 && errno == EINVAL)) rc = ::waitid(P_PID, static_cast<id_t>(id.pid), &info, options);
        if (rc == 0 || errno != EINTR) return rc;
    }
}

std::uint32_t exit_code_of(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return static_cast<std::uint32_t>(info.si_status);
    return 128u + static_cast<std::uint32_t>(info.si_status);  // CLD_KILLED, CLD_DUMPED
}

}  // namespace

UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // pidfds are close-on-exec
    if (fd >= 0) return UniqueFd(fd);
#endif
    (void)pid;
    return UniqueFd();
}

ChildProcess::~ChildProcess() {
    if (!identity_ || exit_code_) return;
    ProcessKiller(identity_).kill();
    (void)wait();
}

shell::Result<std::uint32_t> ChildProcess::wait() {
    if (exit_code_) return *exit_code_;
    if (!identity_) return shell::make_error("The terminal's program has no process to wait for.");
    siginfo_t info;
    // Wait without reaping first: the pid must stay ours while a killer may still signal it.
    if (wait_for(*identity_, info, WEXITED | WNOWAIT) != 0)
        return shell::make_error("Waiting for the terminal's program failed: " + os_error_text(errno));
    std::lock_guard lock(identity_->reap_mutex);
    if (wait_for(*identity_, info, WEXITED) != 0)
        return shell::make_error("Collecting the terminal's program failed: " + os_error_text(errno));
    identity_->reaped = true;
    exit_code_ = exit_code_of(info);
    return *exit_code_;
}

void ProcessKiller::kill() {
    if (!identity_) return;
    std::lock_guard lock(identity_->reap_mutex);
    if (identity_->reaped) return;
    // The child is the leader of its own session and group, so its pid names the group.
    ::kill(-identity_->pid, SIGHUP);
#ifdef SYS_pidfd_send_signal
    if (identity_->pidfd && ::syscall(SYS_pidfd_send_signal, identity_->pidfd.get(), SIGKILL, nullptr, 0) == 0) return;
#endif
    ::kill(identity_->pid, SIGKILL);
}

}  // namespace korvel::terminal
