#include "process_runner.hpp"

#include "korvel/shell/c_strings.hpp"
#include "korvel/shell/child_environment.hpp"
#include "korvel/shell/system_error.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace korvel::host {

using shell::make_error;
using shell::Result;
using shell::UniqueFd;

namespace {

// Frees the spawn attributes and file actions however the start ends.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

using shell::holds_nul;

Result<std::vector<std::string>> environment_of(const ProcessRequest& request) {
    for (const auto& [name, value] : request.env)
        if (shell::environment_entry_fault(name, value))
            return make_error("the environment variable name \"" + name + "\" or its value is not valid");
    return shell::child_environment(environ, shell::EnvironmentChanges{{}, request.env});
}

// Reads what is there without blocking; false once the writer closed its end.
bool drain(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // end of file, or an error that ends the stream alike
    }
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessRequest& request) {
    if (holds_nul(request.program)) return make_error("the program name contains a NUL character");
    for (const auto& arg : request.args)
        if (holds_nul(arg)) return make_error("an argument contains a NUL character");
    if (request.cwd && holds_nul(request.cwd->native()))
        return make_error("the working folder contains a NUL character");
    auto env = environment_of(request);
    if (!env) return env.error();

    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return make_error(shell::system_error_text(errno));
    UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return make_error(shell::system_error_text(errno));
    UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(), STDERR_FILENO);
    // Descriptors of the host that lack close-on-exec must not leak into the child.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (request.cwd) posix_spawn_file_actions_addchdir_np(&setup.actions, request.cwd->c_str());
    // The child starts with no blocked signals and default dispositions, whatever GTK set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_strings;
    argv_strings.push_back(request.program);
    argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
    auto argv = shell::c_string_array(argv_strings);
    auto envp = shell::c_string_array(*env);

    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, request.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    if (rc != 0) return make_error(shell::system_error_text(rc));
    out_write.reset();
    err_write.reset();

    ::fcntl(out_read.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(err_read.get(), F_SETFL, O_NONBLOCK);
    // A background process that the child leaves behind may hold the pipes open for good;
    // once the child itself has ended, what it wrote is all in the pipes already.
    UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    ProcessOutput output;
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        pollfd fds[3] = {{out_open ? out_read.get() : -1, POLLIN, 0},
                         {err_open ? err_read.get() : -1, POLLIN, 0},
                         {exited.get(), POLLIN, 0}};
        int ready = ::poll(fds, 3, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) out_open = drain(out_read.get(), output.out);
        if (fds[1].revents) err_open = drain(err_read.get(), output.err);
        if (fds[2].revents) {
            if (out_open) drain(out_read.get(), output.out);
            if (err_open) drain(err_read.get(), output.err);
            break;
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    output.code = exit_code_of(status);
    return output;
}

}  // namespace korvel::host
