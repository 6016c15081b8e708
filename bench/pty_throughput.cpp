// Terminal throughput and keystroke round trip through the "pty" plugin's own commands, called
// through the real dispatcher as the page's calls arrive (without the web view).
//
//   cmake --build build --target pty_bench && build/bench/pty_bench [megabytes] [keystrokes]
//
// The baseline is the base64 encoding of one read's answer, measured in the same run: the read
// path's rate is printed as a ratio over that ceiling.
//
// Prints figures only; nothing here is a pass or fail.

#include "korvel/shell/gobject_ptr.hpp"
#include "load_average.hpp"
#include "pty_test_support.hpp"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace korvel::terminal::testing;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::uint32_t spawn_or_die(korvel::shell::App& app, const Json& args) {
    auto reply = pty_call(app, "spawn", args);
    if (!reply.ok) {
        std::fprintf(stderr, "spawn failed: %s\n", reply.body.c_str());
        std::exit(1);
    }
    return Json::parse(reply.body).get<std::uint32_t>();
}

// Bytes per second through the read path.
double throughput(korvel::shell::App& app, int megabytes) {
    auto pid = spawn_or_die(app, bash_args("head -c " + std::to_string(megabytes) + "M /dev/zero | tr '\\0' a"));
    std::size_t bytes = 0, calls = 0, text = 0;
    auto start = Clock::now();
    for (;;) {
        auto reply = pty_call(app, "read", {{"pid", pid}});
        if (!reply.ok) break;
        ++calls;
        bytes += reply.body.size();
        text += 4 * ((reply.body.size() + 2) / 3) + 1;  // the reply's base64 text as the page gets it
    }
    double s = seconds_since(start);
    (void)pty_call(app, "kill", {{"pid", pid}});
    std::printf(
        "pty read path: %zu bytes in %.3f s = %.1f MB/s, %zu reads (%.0f/s), %.0f bytes/read, %.1f MB of reply text\n",
        bytes, s, bytes / s / 1e6, calls, calls / s, calls ? double(bytes) / calls : 0.0, text / 1e6);
    return bytes / s;
}

// The same path's ceiling without a terminal behind it: encoding one 4,096-number answer.
// Returns the bytes per second of the base64 form, the one a read travels in.
double encoding_ceiling() {
    std::vector<std::uint8_t> chunk(4096, 'a');
    const int n = 5000;
    std::size_t sink = 0;
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) sink += Json(chunk).dump().size();
    double s = seconds_since(start);
    std::printf("JSON encoding of a 4,096-number answer: %.0f answers/s = %.1f MB/s (%zu chars each)\n", n / s,
                n * 4096.0 / s / 1e6, sink / n);
    // What the read answer costs now: the bytes themselves, as base64 text.
    sink = 0;
    start = Clock::now();
    for (int i = 0; i < n; ++i) {
        korvel::shell::GCharPtr text(g_base64_encode(chunk.data(), chunk.size()));
        sink += std::strlen(text.get());
    }
    s = seconds_since(start);
    std::printf("base64 encoding of a 4,096-byte answer: %.0f answers/s = %.1f MB/s (%zu chars each)\n", n / s,
                n * 4096.0 / s / 1e6, sink / n);
    return n * 4096.0 / s;
}

void keystrokes(korvel::shell::App& app, int count) {
    auto pid = spawn_or_die(app, bash_args("stty raw -echo; echo ready; exec cat"));
    std::string seen;
    while (seen.find("ready") == std::string::npos) {
        auto reply = pty_call(app, "read", {{"pid", pid}});
        if (!reply.ok) return;
        seen += reply.body;
    }
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        auto read = pty_call_async(app, "read", {{"pid", pid}});
        (void)pty_call(app, "write", {{"pid", pid}, {"data", "x"}});
        if (!read.get().ok) break;
        micros.push_back(seconds_since(start) * 1e6);
    }
    (void)pty_call(app, "kill", {{"pid", pid}});
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
    };
    std::printf("keystroke round trip (write to echoed read), %zu keys: median %.0f us, p90 %.0f us, p99 %.0f us\n",
                micros.size(), at(0.5), at(0.9), at(0.99));
}

}  // namespace

int main(int argc, char** argv) {
    int megabytes = argc > 1 ? std::atoi(argv[1]) : 50;
    int keys = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::printf("pty_bench: %d MB through the pty, %d keystrokes, load average %s\n", megabytes, keys,
                load_average().c_str());
    std::fflush(stdout);
    auto app = pty_app();
    double read_path = throughput(*app, megabytes);
    double ceiling = encoding_ceiling();
    std::printf("pty read path against the base64 encoding ceiling: ratio %.3f\n", read_path / ceiling);
    keystrokes(*app, keys);
    return 0;
}
