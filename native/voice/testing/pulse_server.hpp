#pragma once
// A private PulseAudio server for one test: its own runtime folder, home and socket, no default
// script, only the native protocol loaded. PULSE_SERVER points at it while it lives, so clients
// in this process and in children (pactl, pacat) reach it and never a server of the machine.

#include "run_shell.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace korvel::voice::testing {

class PulseServer {
public:
    PulseServer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvel-pulse-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        std::filesystem::create_directories(root_ / "runtime");
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + socket().string()).c_str(), 1);

        const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket().string();
        const std::string log = (root_ / "server.log").string();
        std::vector<std::string> args = {
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=file:" + log, "-L", protocol};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("pulseaudio could not be started");
        // Ready once it answers over its socket.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (std::system("pactl info >/dev/null 2>&1") == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("pulseaudio did not answer; see " + log);
    }

    ~PulseServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    std::filesystem::path root() const { return root_; }
    std::filesystem::path socket() const { return root_ / "native"; }

    // pactl with these arguments; answers its output without the final line break.
    std::string pactl(const std::string& args) const {
        std::string out = run_shell("pactl " + args);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // Loads a module and answers its index.
    std::string load(const std::string& module_and_args) const { return pactl("load-module " + module_and_args); }

    // A pipe source fed through a FIFO, made the default source.
    std::filesystem::path pipe_source(const std::string& format, int rate, int channels) const {
        const auto fifo = root_ / "source.fifo";
        load("module-pipe-source source_name=fed file=" + fifo.string() + " format=" + format +
             " rate=" + std::to_string(rate) + " channels=" + std::to_string(channels));
        pactl("set-default-source fed");
        return fifo;
    }

    // A null sink whose monitor is the default source.
    std::string null_sink(const std::string& name, const std::string& extra = "") const {
        load("module-null-sink sink_name=" + name + " " + extra);
        pactl("set-default-source " + name + ".monitor");
        return name;
    }

    // The number of record streams the server holds.
    int record_streams() const {
        const std::string list = pactl("list short source-outputs");
        int lines = 0;
        for (std::size_t at = 0; at < list.size();) {
            const auto end = list.find('\n', at);
            if (end != at) ++lines;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return lines;
    }

private:
    std::filesystem::path root_;
    pid_t pid_ = -1;
};

// Writes bytes into a FIFO that a pipe source reads.
inline void feed(const std::filesystem::path& fifo, const void* bytes, std::size_t length) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + fifo.string());
    const auto* at = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t n = ::write(fd, at, length);
        if (n <= 0) break;
        at += n;
        length -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Standard error sent into a file while it lives, readable at any time: the capture thread's
// lines arrive while the test waits for them.
class StderrFile {
public:
    StderrFile() {
        std::fflush(stderr);
        path_ = std::filesystem::temp_directory_path() / ("korvel-stderr-" + std::to_string(::getpid()) + ".txt");
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        saved_ = ::dup(2);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrFile() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    StderrFile(const StderrFile&) = delete;
    StderrFile& operator=(const StderrFile&) = delete;

    std::string text() const {
        std::fflush(stderr);
        std::string out;
        if (std::FILE* f = std::fopen(path_.c_str(), "rb")) {
            char chunk[4096];
            for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) out.append(chunk, n);
            std::fclose(f);
        }
        return out;
    }

private:
    std::filesystem::path path_;
    int saved_ = -1;
};

}  // namespace korvel::voice::testing
