// Start-up to first paint: starts a program, then samples a grid of pixels across its window
// until most of them show the page's background colour. Runs the application and the bare
// WebKitGTK window alternately, several times each, and prints the medians and their ratio
// (application over bare window: 1.00 means no slower than WebKitGTK alone on the same page).
//
// usage: first_paint <runs> <app binary> <bare_webview binary> <index.html url> [RRGGBB]
//        RRGGBB is the background of the theme the page paints (default: the default theme's)
//
// The application colours its window with the background its page last painted from the first
// frame on, so its figure is when that frame shows; the bare window shows only what its page
// paints. A ratio below 1.00 is that head start.
//
// A run whose window never shows the colour ends the benchmark with a message and exit code 1:
// a figure that was never measured is not printed.
//
// Both programs run in a private temporary home and runtime folder, kept across the runs and
// removed at the end: with the user's own, a copy of the application already running there would
// take over each start (which then ends at once) and the user's settings would choose the theme.

#include "load_average.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr unsigned long kDefaultBackground = 0x0a0a0f;
// The grid lies inside the 1600x1000 window both programs open at the screen's corner.
constexpr int kColumns = 8, kRows = 6, kLeft = 100, kTop = 100, kWidth = 1400, kHeight = 800;
// Most, not all: the page draws its frame, text and art over parts of its background. The home
// screen's artwork and its glow alone cover 14 of the 48 pixels, which a page that has painted
// keeps covered: asking for 40 waited for a frame before the artwork showed, which a sample may
// or may not catch.
constexpr int kNeeded = 30;
// The page's art shades its background a little; the screen before the start is far enough off
// that a pixel nearer the background than to what it showed before counts as painted.
constexpr int kTolerance = 24;

struct Rgb {
    int r, g, b;
};

Rgb rgb(unsigned long pixel) {
    return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
            static_cast<int>(pixel & 0xff)};
}

int distance(Rgb a, Rgb b) { return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b); }

bool shows_background(unsigned long pixel, unsigned long before, unsigned long background) {
    Rgb p = rgb(pixel), bg = rgb(background);
    bool near = std::abs(p.r - bg.r) <= kTolerance && std::abs(p.g - bg.g) <= kTolerance &&
                std::abs(p.b - bg.b) <= kTolerance;
    return near && distance(p, bg) < distance(p, rgb(before));
}

// The sampled pixels, row by row, across the grid. Each row of the grid is read as a strip one
// pixel tall: the whole area, read every few milliseconds, kept the X server and this program
// copying megabytes while the window being timed started.
std::vector<unsigned long> grid(Display* display) {
    std::vector<unsigned long> pixels;
    for (int r = 0; r < kRows; ++r) {
        XImage* strip = XGetImage(display, DefaultRootWindow(display), kLeft, kTop + r * (kHeight - 1) / (kRows - 1),
                                  kWidth, 1, AllPlanes, ZPixmap);
        if (!strip) return {};
        for (int c = 0; c < kColumns; ++c)
            pixels.push_back(XGetPixel(strip, c * (kWidth - 1) / (kColumns - 1), 0) & 0xffffff);
        XDestroyImage(strip);
    }
    return pixels;
}

struct Sample {
    int matching = 0;
    unsigned long commonest = 0;
    std::string misses;
};

Sample sample(Display* display, const std::vector<unsigned long>& before, unsigned long background) {
    Sample s;
    auto pixels = grid(display);
    if (pixels.size() != before.size()) return s;
    std::map<unsigned long, int> seen;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (shows_background(pixels[i], before[i], background)) ++s.matching;
        else {
            char miss[64];
            std::snprintf(miss, sizeof miss, " %zu:#%06lx/was #%06lx", i, pixels[i], before[i]);
            s.misses += miss;
        }
        ++seen[pixels[i]];
    }
    s.commonest = std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) {
                      return a.second < b.second;
                  })->first;
    return s;
}

// Milliseconds from the start of the program to its first paint, or nothing (and why, on stderr).
std::optional<double> time_to_paint(Display* display, const char* label, const std::vector<std::string>& argv,
                                    unsigned long background) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto before = grid(display);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "first_paint: could not start %s (%s)\n", label, args[0]);
        return std::nullopt;
    }
    std::optional<double> elapsed;
    Sample last;
    // Only a bound on the wait: 30 s on a quiet machine, more on a crowded one.
    const auto limit = std::chrono::duration<double>(30 * wait_stretch());
    while (std::chrono::steady_clock::now() - start < limit) {
        last = sample(display, before, background);
        if (last.matching >= kNeeded) {
            elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "first_paint: %s ended before its first paint (status %d)\n", label, status);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!elapsed)
        std::fprintf(stderr,
                     "first_paint: %s never showed #%06lx on %d of %d sampled pixels in %.0f s "
                     "(last: %d matching, commonest #%06lx; load average %s); the others:%s\n",
                     label, background, kNeeded, kColumns * kRows, limit.count(), last.matching, last.commonest,
                     load_average().c_str(), last.misses.c_str());
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Let the screen go back to black before the next run.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return elapsed;
}

// A temporary home with its own data, config, cache and runtime folders, made the environment of
// every program started after it; removed with everything in it when it goes.
class PrivateProfile {
public:
    PrivateProfile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvel-first-paint-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        root_ = pattern;
        const std::filesystem::path home = root_ / "home";
        const std::pair<const char*, std::filesystem::path> folders[] = {
            {"HOME", home},
            {"XDG_DATA_HOME", home / ".local" / "share"},
            {"XDG_CONFIG_HOME", home / ".config"},
            {"XDG_CACHE_HOME", home / ".cache"},
            {"XDG_RUNTIME_DIR", root_ / "run"},
        };
        std::error_code error;
        for (const auto& [name, folder] : folders) {
            std::filesystem::create_directories(folder, error);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
            setenv(name, folder.c_str(), 1);
        }
        ready_ = !error;
    }
    ~PrivateProfile() {
        std::error_code error;
        if (!root_.empty()) std::filesystem::remove_all(root_, error);
    }
    PrivateProfile(const PrivateProfile&) = delete;
    PrivateProfile& operator=(const PrivateProfile&) = delete;
    bool ready() const { return ready_; }

private:
    std::filesystem::path root_;
    bool ready_ = false;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: first_paint <runs> <app> <bare_webview> <index.html url> [RRGGBB]\n");
        return 2;
    }
    int runs = std::max(1, std::atoi(argv[1]));
    unsigned long background = argc > 5 ? std::strtoul(argv[5], nullptr, 16) : kDefaultBackground;
    PrivateProfile profile;
    if (!profile.ready()) {
        std::fprintf(stderr, "first_paint: could not make a private home in the temporary folder\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_paint: no display\n");
        return 1;
    }
    std::printf("first_paint: %d runs of each window, background #%06lx, load average %s\n", runs, background,
                load_average().c_str());
    std::fflush(stdout);
    std::vector<double> app, bare;
    for (int i = 0; i < runs; ++i) {
        auto a = time_to_paint(display, "the application", {argv[2]}, background);
        auto b = a ? time_to_paint(display, "the bare WebKitGTK window", {argv[3], argv[4]}, background) : std::nullopt;
        if (!a || !b) {
            XCloseDisplay(display);
            return 1;
        }
        app.push_back(*a);
        bare.push_back(*b);
    }
    double a = median(app), b = median(bare);
    std::printf(
        "start-up to first paint (median of %d): application %.1f ms, bare WebKitGTK window %.1f ms, ratio %.2f\n",
        runs, a, b, a / b);
    XCloseDisplay(display);
    return 0;
}
