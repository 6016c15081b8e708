#pragma once
// A private X server (Xvfb) for one test process: DISPLAY points at it while it lives, so GTK
// opens it and never a display of the machine.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace korvel::testkit {

class XServer {
public:
    XServer() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        // Above the descriptor Xvfb reports on, whatever pipe2 handed out.
        const int write_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        ::close(ends[1]);
        const int read_end = ends[0];

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, write_end, kReportFd);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(kReportFd),
                                         "-screen",   "0",          "1024x768x24",
                                         "-nolisten", "tcp",        "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(write_end);
        if (spawned != 0) {
            ::close(read_end);
            throw std::runtime_error("Xvfb could not be started");
        }
        // It writes the display's number once it accepts clients.
        std::string number;
        char c = 0;
        while (::read(read_end, &c, 1) == 1 && c != '\n') number += c;
        ::close(read_end);
        if (number.empty()) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            throw std::runtime_error("Xvfb did not report its display");
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }

    ~XServer() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

private:
    static constexpr int kReportFd = 3;
    pid_t pid_ = -1;
};

}  // namespace korvel::testkit
