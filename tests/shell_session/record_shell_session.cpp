// Records a real shell session through the real "pty" plugin, called through the dispatcher as
// the page calls it: starts the shell as a login shell, types the integration hook, waits for
// its first prompt, types each command in turn and writes everything the shell printed, chunk
// by chunk as the reads returned it, with the byte offsets at which each line was typed.
//
// usage: korvel_shell_session --shell /bin/bash --hook LINE --out FILE [--home DIR]
//                              [--env NAME=VALUE]... [--prompt-after REGEX] [--keys] -- CMD...
//
// With --keys each CMD is typed as the keys it holds (Tab, arrows, a lone "q"), with no Enter
// added, and may leave the shell without a prompt (a full-screen program): the recorder then
// waits a moment for one and goes on to the next keys.
//
// A command counts as done once the shell's prompt has come back: once OSC 133 B appears after
// the typed line or, with --prompt-after, after the first match of that ECMAScript regular
// expression there. A command that prints OSC 133 B itself needs it.
//
// The output file is JSON: {"chunks": [[bytes...], ...], "typed": [{"offset", "command"}],
// "exitCode": n}. The front-end tests feed it to the block tracker.

#include "korvel/shell/testing.hpp"
#include "pty_plugin.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using korvel::shell::Json;
using namespace std::chrono_literals;

namespace {

struct Options {
    std::string shell;
    std::string hook;
    std::string out;
    std::string home;
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<std::string> prompt_after;
    std::vector<std::string> commands;
    bool keys = false;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string* value = a == "--shell"  ? &o.shell
                             : a == "--hook" ? &o.hook
                             : a == "--out"  ? &o.out
                             : a == "--home" ? &o.home
                                             : nullptr;
        if (value && !next(*value)) return false;
        if (a == "--prompt-after" && !next(o.prompt_after.emplace())) return false;
        if (a == "--keys") o.keys = true;
        if (a == "--env") {
            std::string entry;
            if (!next(entry)) return false;
            const auto eq = entry.find('=');
            if (eq == std::string::npos || eq == 0) return false;
            o.env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
        if (a == "--") {
            for (++i; i < argc; ++i) o.commands.emplace_back(argv[i]);
            break;
        }
    }
    return !o.shell.empty() && !o.hook.empty() && !o.out.empty();
}

// The shell's output as the reads returned it, shared between the reading thread and main.
class Transcript {
public:
    void add(std::string chunk) {
        std::lock_guard lock(mutex_);
        bytes_ += chunk;
        chunks_.push_back(std::move(chunk));
        changed_.notify_all();
    }
    void finish() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return bytes_.size();
    }
    // Waits until `needle` appears at or after `from`, or the output ends, or the time is up.
    bool wait_for(const std::string& needle, std::size_t from, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return bytes_.find(needle, std::min(from, bytes_.size())) != std::string::npos || ended_;
        }) && bytes_.find(needle, std::min(from, bytes_.size())) != std::string::npos;
    }
    // As wait_for, with `needle` to be found after the first match of `after` from `from` on.
    bool wait_for_after(const std::string& needle, const std::optional<std::regex>& after, std::size_t from,
                        std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        auto found = [&] {
            auto at = std::min(from, bytes_.size());
            if (after) {
                std::smatch match;
                if (!std::regex_search(bytes_.cbegin() + static_cast<std::ptrdiff_t>(at), bytes_.cend(), match, *after))
                    return false;
                at += static_cast<std::size_t>(match.position(0) + match.length(0));
            }
            return bytes_.find(needle, at) != std::string::npos;
        };
        return changed_.wait_for(lock, limit, [&] { return found() || ended_; }) && found();
    }
    bool wait_end(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return ended_; });
    }
    std::vector<std::string> chunks() {
        std::lock_guard lock(mutex_);
        return chunks_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
    std::vector<std::string> chunks_;
    bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::cerr
            << "usage: korvel_shell_session --shell PATH --hook LINE --out FILE [--home DIR] [--env NAME=VALUE]..."
               " [--prompt-after REGEX] [--keys] -- CMD...\n";
        return 2;
    }
    std::optional<std::regex> prompt_after;
    try {
        if (o.prompt_after) prompt_after.emplace(*o.prompt_after, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        std::cerr << "--prompt-after is not a regular expression: " << error.what() << "\n";
        return 2;
    }
    auto app = korvel::testkit::make_app(
        korvel::testkit::context_allowing({"pty|spawn", "pty|write", "pty|read", "pty|kill", "pty|exitstatus"}));
    app->add_plugin(korvel::terminal::make_pty_plugin());
    (void)app->plugin("pty")->initialize(*app);
    auto call = [&](const std::string& command, Json args) {
        return korvel::testkit::call(*app, "plugin:pty|" + command, std::move(args));
    };

    Json env = Json::object();
    env["TERM"] = "xterm-256color";
    if (!o.home.empty()) env["HOME"] = o.home;
    for (const auto& [name, value] : o.env) env[name] = value;
    auto spawned = call("spawn", Json{{"file", o.shell},
                                      {"args", {"-l"}},
                                      {"termName", "Terminal"},
                                      {"cols", 80},
                                      {"rows", 24},
                                      {"cwd", o.home.empty() ? Json(nullptr) : Json(o.home)},
                                      {"env", env},
                                      {"encoding", nullptr},
                                      {"handleFlowControl", nullptr},
                                      {"flowControlPause", nullptr},
                                      {"flowControlResume", nullptr}});
    if (!spawned.ok) {
        std::cerr << "The shell " << o.shell << " could not be started: " << spawned.body << "\n";
        return 1;
    }
    const auto pid = Json::parse(spawned.body).get<std::uint32_t>();

    Transcript transcript;
    std::thread reader([&] {
        for (;;) {
            auto reply = call("read", {{"pid", pid}});
            if (!reply.ok) break;  // "EOF" once the shell has gone
            std::string chunk;
            for (const auto& b : korvel::testkit::reply_value(reply))
                chunk.push_back(static_cast<char>(b.get<unsigned>()));
            transcript.add(std::move(chunk));
        }
        transcript.finish();
    });

    const std::string prompt_end = "\x1b]133;B";
    auto write = [&](const std::string& data) { return call("write", {{"pid", pid}, {"data", data}}).ok; };
    auto type = [&](const std::string& line) { return write(line + "\r"); };
    Json typed = Json::array();
    int status = 0;

    // The hook goes in as a pane types it: at 300 ms, and again at 1,800 and 4,500 ms while no
    // marker has come back.
    const auto started = std::chrono::steady_clock::now();
    for (auto at : {300ms, 1800ms, 4500ms}) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(started + at -
                                                                          std::chrono::steady_clock::now());
        if (transcript.wait_for("\x1b]133;", 0, std::max(wait, 0ms))) break;
        type(o.hook);
    }
    const bool integrated = transcript.wait_for_after(prompt_end, prompt_after, 0, 10s);
    if (!integrated) {
        std::cerr << "The shell never printed an integrated prompt; the session was not recorded.\n";
        status = 1;
    } else {
        for (const auto& command : o.commands) {
            const auto offset = transcript.size();
            typed.push_back({{"offset", offset}, {"command", command}});
            if (o.keys) {
                write(command);
                (void)transcript.wait_for_after(prompt_end, prompt_after, offset, 3s);
                continue;
            }
            type(command);
            if (!transcript.wait_for_after(prompt_end, prompt_after, offset, 10s) && !transcript.wait_end(0ms)) {
                std::cerr << "No prompt came back after \"" << command << "\".\n";
                status = 1;
                break;
            }
        }
    }

    // The last command is expected to end the shell; otherwise it is ended here.
    if (!transcript.wait_end(10s)) (void)call("kill", {{"pid", pid}});
    auto exit_reply = call("exitstatus", {{"pid", pid}});
    reader.join();
    (void)call("kill", {{"pid", pid}});

    Json chunks = Json::array();
    for (const auto& chunk : transcript.chunks()) {
        Json bytes = Json::array();
        for (unsigned char c : chunk) bytes.push_back(c);
        chunks.push_back(std::move(bytes));
    }
    Json record{{"chunks", std::move(chunks)},
                {"typed", std::move(typed)},
                {"exitCode", exit_reply.ok ? Json::parse(exit_reply.body) : Json(nullptr)}};
    std::ofstream out(o.out, std::ios::binary | std::ios::trunc);
    out << record.dump();
    if (!out) {
        std::cerr << "The session could not be written to " << o.out << ".\n";
        return 1;
    }
    return status;
}
