#include "pty_spawn.hpp"

#include "korvel/shell/c_strings.hpp"
#include "os_error.hpp"
#include "terminal_environment.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

extern char** environ;

namespace korvel::terminal {

using shell::make_error;
using shell::Result;

namespace {

// What the child writes to the parent when it cannot exec; nothing arrives on success,
// because the close-on-exec pipe just closes.
struct ChildFailure {
    enum Stage : int { WorkingFolder = 1, Program = 2 } stage;
    int error;
};

struct Terminal {
    UniqueFd master;
    UniqueFd slave;
};

Result<Terminal> open_terminal() {
    Terminal t;
    t.master = UniqueFd(::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!t.master) return make_error("Could not open a pseudo terminal: " + os_error_text(errno));
    if (::grantpt(t.master.get()) != 0 || ::unlockpt(t.master.get()) != 0)
        return make_error("Could not unlock the pseudo terminal: " + os_error_text(errno));
#ifdef TIOCGPTPEER
    // Opens the slave through the master itself: no path lookup, no race with another devpts.
    t.slave = UniqueFd(::ioctl(t.master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
#endif
    if (!t.slave) {
        char name[PATH_MAX];
        if (::ptsname_r(t.master.get(), name, sizeof name) != 0)
            return make_error("Could not name the pseudo terminal: " + os_error_text(errno));
        t.slave = UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!t.slave) return make_error("Could not open the pseudo terminal's slave side: " + os_error_text(errno));
    }
    termios modes{};
    if (::tcgetattr(t.slave.get(), &modes) != 0)
        return make_error("Could not read the pseudo terminal's modes: " + os_error_text(errno));
    modes.c_iflag |= IUTF8;  // erase and line editing work on whole UTF-8 characters
    if (::tcsetattr(t.slave.get(), TCSANOW, &modes) != 0)
        return make_error("Could not set the pseudo terminal's modes: " + os_error_text(errno));
    int flags = ::fcntl(t.master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(t.master.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return make_error("Could not make the pseudo terminal non-blocking: " + os_error_text(errno));
    return t;
}

// Moves `fd` above the standard descriptors so dup2 onto 0..2 cannot overwrite it.
// Async-signal-safe.
int above_stdio(int fd) { return fd > 2 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

[[noreturn]] void report_and_exit(int report, ChildFailure::Stage stage, int error) {
    ChildFailure failure{stage, error};
    ssize_t ignored = ::write(report, &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
}

// Runs in the forked child of a threaded process: only async-signal-safe calls until execve.
[[noreturn]] void exec_child(int slave, int report, const char* cwd, const std::vector<std::string>& candidates,
                             char* const* argv, char* const* envp) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    report = above_stdio(report);
    slave = above_stdio(slave);
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) report_and_exit(report, ChildFailure::Program, errno);
    for (int target = 0; target <= 2; ++target)
        if (::dup2(slave, target) < 0) report_and_exit(report, ChildFailure::Program, errno);
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    // Descriptors other libraries opened without close-on-exec must not reach the shell either.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
    if (cwd && ::chdir(cwd) != 0) report_and_exit(report, ChildFailure::WorkingFolder, errno);

    int error = ENOENT;
    bool denied = false;
    for (const auto& candidate : candidates) {
        ::execve(candidate.c_str(), argv, envp);
        error = errno;
        if (error == EACCES) denied = true;
        else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENAMETOOLONG && error != ELOOP)
            break;
    }
    report_and_exit(report, ChildFailure::Program, denied ? EACCES : error);
}

}  // namespace

Result<void> set_window_size(int master, std::uint16_t cols, std::uint16_t rows) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = cols;
    if (::ioctl(master, TIOCSWINSZ, &size) != 0)
        return make_error("Could not resize the terminal: " + os_error_text(errno));
    return {};
}

namespace {

// The system would cut a string short at a NUL and read "A=B" as a name as setting A, so
// neither ever reaches exec.
Result<void> check_exec_strings(const SpawnRequest& request) {
    using shell::holds_nul;
    if (holds_nul(request.file)) return make_error("Could not start the program: its name holds a NUL character.");
    for (const auto& arg : request.args)
        if (holds_nul(arg))
            return make_error("Could not start \"" + request.file + "\": an argument holds a NUL character.");
    if (request.cwd && holds_nul(*request.cwd))
        return make_error("Could not start \"" + request.file + "\": the working folder holds a NUL character.");
    for (const auto& [name, value] : request.env)
        if (auto fault = shell::environment_entry_fault(name, value))
            return make_error("Could not start \"" + request.file + "\": " + *fault + ".");
    return {};
}

// A terminal opened without a folder starts in the home folder its shell will be told of, as a
// terminal of the desktop does, not in whatever folder the host happens to run in. A home that
// is not a folder leaves the host's own folder, so the shell still starts.
std::optional<std::string> home_folder_of(const std::vector<std::string>& environment) {
    for (const auto& entry : environment) {
        if (!entry.starts_with("HOME=")) continue;
        std::string home = entry.substr(5);
        struct stat st {};
        if (!home.empty() && ::stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return home;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

Result<SpawnedPty> spawn_pty(const SpawnRequest& request) {
    if (auto valid = check_exec_strings(request); !valid) return valid.error();
    auto terminal = open_terminal();
    if (!terminal) return terminal.error();
    if (auto sized = set_window_size(terminal->master.get(), request.cols, request.rows); !sized) return sized.error();

    auto built = terminal_environment(environ, request.env);
    if (!built) return make_error("Could not start \"" + request.file + "\": " + built.error().message + ".");
    std::vector<std::string> environment = std::move(*built);
    std::optional<std::string> folder = request.cwd;
    if (!folder || folder->empty()) folder = home_folder_of(environment);
    const std::vector<std::string> candidates = program_candidates(request.file, environment);
    std::vector<std::string> arguments{request.file};
    arguments.insert(arguments.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv = shell::c_string_array(arguments);
    std::vector<char*> envp = shell::c_string_array(environment);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return make_error("Could not start \"" + request.file + "\": " + os_error_text(errno));
    UniqueFd report_read(pipe_fds[0]);
    UniqueFd report_write(pipe_fds[1]);

    // No handler of the host may run in the child between fork and exec.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = ::fork();
    if (pid == 0)
        exec_child(terminal->slave.get(), report_write.get(), folder ? folder->c_str() : nullptr, candidates,
                   argv.data(), envp.data());
    int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return make_error("Could not start \"" + request.file + "\": " + os_error_text(fork_error));

    auto identity = std::make_shared<ProcessIdentity>();
    identity->pid = pid;
    identity->pidfd = open_pidfd(pid);
    // From here the host holds no slave side: when the program and its children are gone, the
    // master reports the end of the output.
    terminal->slave.reset();
    report_write.reset();

    ChildFailure failure{};
    ssize_t got;
    do got = ::read(report_read.get(), &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    if (got != 0) {
        (void)ChildProcess(identity).wait();  // the child has exited with 127; collect it
        if (got != static_cast<ssize_t>(sizeof failure))
            return make_error("Could not start \"" + request.file +
                              "\": the new process failed before it could report why.");
        if (failure.stage == ChildFailure::WorkingFolder)
            return make_error("Could not start \"" + request.file + "\" in the working folder \"" + *folder +
                              "\": " + os_error_text(failure.error));
        return make_error("Could not start \"" + request.file + "\": " + os_error_text(failure.error));
    }
    return SpawnedPty{std::move(terminal->master), ChildProcess(identity), ProcessKiller(identity)};
}

}  // namespace korvel::terminal
