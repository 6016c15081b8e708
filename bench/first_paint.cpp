// Start-up to the first frame that shows content: starts a program, then watches the screen
// until the page's wordmark shows, in the title bar or on the home screen. Runs the application
// and the bare WebKitGTK window alternately, several times each, and prints the medians and their
// ratio (application over bare window: 1.00 means no slower than WebKitGTK alone on the same page).
//
// usage: first_paint <runs> <app binary> <bare_webview binary> <index.html url> [INK [BACKGROUND]]
//        INK and BACKGROUND (RRGGBB) are the wordmark's colour and the background of the theme the
//        page paints (default: the default theme's accent and background)
//
// Content is told by the wordmark's own colour inside the two boxes where the page draws it:
// "Korvel" at the title bar's left and in large type on the home screen. Both programs open a
// 1600x1000 window at the screen's corner and load the same built page, so the boxes lie at the
// same place in both. A pixel counts when each channel is within kInkTolerance of the colour
// (the text's solid strokes are exactly it, their antialiased edges nearly); a frame shows
// content when either box holds enough of them. The colour tells content apart from everything
// else these windows show first: the black screen before the start, WebKit's white page before
// its first frame, the application's native fill in the theme's background (dark), and the
// title bar and glow behind the text (both dark). The home screen's art does scatter small dots
// of a like colour, but a few pixels each, far below either box's threshold; a count of pixels
// merely unlike the background would have taken WebKit's white fill for content.
//
// The older figure is printed beside it: the first frame in which 30 of 48 pixels sampled across
// the window show the theme's background. The application colours its window with the background
// its page last painted from the first frame on, so that figure mostly times the host's own fill,
// which the user cannot read anything from; it is kept to show that head start.
//
// A run whose window never shows the wordmark ends the benchmark with a message and exit code 1:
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
// The default theme's accent, in which the page draws its wordmark.
constexpr unsigned long kDefaultInk = 0xff6b35;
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

// Where the wordmark is drawn in the 1600x1000 window, with a margin around the text, and how
// many of its pixels must show. The first frames with text may use the fallback fonts, the page's
// own arriving a little later; in either the title bar's "Korvel" has some 150 to 220 pixels of
// its colour and the home screen's some 3,600 to 4,600. The thresholds ask for about a third of
// each, so the frame that draws the text counts while a stray dot of the art never does.
struct Box {
    const char* name;
    int left, top, width, height, needed;
};
constexpr Box kBoxes[] = {
    {"title bar", 4, 4, 80, 28, 55},
    {"home screen", 760, 370, 320, 100, 1200},
};
// The solid strokes are the colour itself; this takes in most of their antialiased edges and the
// small shifts of the renderer's blending, and nothing of the dark and white fills.
constexpr int kInkTolerance = 24;

struct Rgb {
    int r, g, b;
};

Rgb rgb(unsigned long pixel) {
    return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
            static_cast<int>(pixel & 0xff)};
}

int distance(Rgb a, Rgb b) { return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b); }

bool within(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

bool shows_background(unsigned long pixel, unsigned long before, unsigned long background) {
    Rgb p = rgb(pixel), bg = rgb(background);
    return within(p, bg, kTolerance) && distance(p, bg) < distance(p, rgb(before));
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

// How many pixels of the box show the wordmark's colour; -1 when the screen cannot be read. The
// two boxes together are some 34,000 pixels, read in two requests: a fiftieth of the window.
int ink_in(Display* display, const Box& box, unsigned long ink) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), box.left, box.top, box.width, box.height, AllPlanes,
                              ZPixmap);
    if (!image) return -1;
    const Rgb colour = rgb(ink);
    int count = 0;
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x)
            if (within(rgb(XGetPixel(image, x, y) & 0xffffff), colour, kInkTolerance)) ++count;
    XDestroyImage(image);
    return count;
}

struct Sample {
    int matching = 0;
    unsigned long commonest = 0;
    std::string misses;
    int ink[std::size(kBoxes)] = {};
    bool content = false;
};

Sample sample(Display* display, const std::vector<unsigned long>& before, unsigned long background, unsigned long ink) {
    Sample s;
    for (std::size_t i = 0; i < std::size(kBoxes); ++i) {
        s.ink[i] = ink_in(display, kBoxes[i], ink);
        if (s.ink[i] >= kBoxes[i].needed) s.content = true;
    }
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

std::string ink_counts(const Sample& s) {
    std::string text;
    for (std::size_t i = 0; i < std::size(kBoxes); ++i) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %d of %d needed", i ? ", " : "", kBoxes[i].name, s.ink[i],
                      kBoxes[i].needed);
        text += part;
    }
    return text;
}

struct Paint {
    double fill = 0;     // ms to the first frame showing the background on most of the grid
    double content = 0;  // ms to the first frame showing the wordmark
};

// Waits, within a bound that stretches with the load, until the screen shows neither the
// wordmark nor the background fill any more: the next run must start from an empty screen, and a
// window that is slow to go would otherwise be timed as the next one's first frame.
bool wait_until_gone(Display* display, const std::vector<unsigned long>& before, unsigned long background,
                     unsigned long ink) {
    const auto limit = std::chrono::duration<double>(10 * wait_stretch());
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
        Sample s = sample(display, before, background, ink);
        if (!s.content && s.matching < kNeeded) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "first_paint: the screen still showed the last window %.0f s after it was ended\n",
                 limit.count());
    return false;
}

// Milliseconds from the start of the program to its first fill and to its first content, or
// nothing (and why, on stderr).
std::optional<Paint> time_to_paint(Display* display, const char* label, const std::vector<std::string>& argv,
                                   unsigned long background, unsigned long ink) {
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
    std::optional<double> fill, content;
    Sample last;
    // Only a bound on the wait: 30 s on a quiet machine, more on a crowded one.
    const auto limit = std::chrono::duration<double>(30 * wait_stretch());
    bool ended = false;
    while (std::chrono::steady_clock::now() - start < limit) {
        last = sample(display, before, background, ink);
        const double now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!fill && last.matching >= kNeeded) fill = now;
        if (!content && last.content) content = now;
        if (fill && content) break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "first_paint: %s ended before it showed its page (status %d)\n", label, status);
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended && !content)
        std::fprintf(stderr,
                     "first_paint: %s never showed the wordmark (#%06lx) in %.0f s (last: %s; load average %s)\n",
                     label, ink, limit.count(), ink_counts(last).c_str(), load_average().c_str());
    if (!ended && !fill)
        std::fprintf(stderr,
                     "first_paint: %s never showed #%06lx on %d of %d sampled pixels in %.0f s "
                     "(last: %d matching, commonest #%06lx; load average %s); the others:%s\n",
                     label, background, kNeeded, kColumns * kRows, limit.count(), last.matching, last.commonest,
                     load_average().c_str(), last.misses.c_str());
    if (!ended) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    if (!wait_until_gone(display, before, background, ink) || !fill || !content) return std::nullopt;
    return Paint{*fill, *content};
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
        std::fprintf(stderr, "usage: first_paint <runs> <app> <bare_webview> <index.html url> [INK [BACKGROUND]]\n");
        return 2;
    }
    int runs = std::max(1, std::atoi(argv[1]));
    unsigned long ink = argc > 5 ? std::strtoul(argv[5], nullptr, 16) : kDefaultInk;
    unsigned long background = argc > 6 ? std::strtoul(argv[6], nullptr, 16) : kDefaultBackground;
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
    std::printf("first_paint: %d runs of each window, wordmark #%06lx, background #%06lx, load average %s\n", runs, ink,
                background, load_average().c_str());
    std::fflush(stdout);
    std::vector<double> app_fill, app_content, bare_fill, bare_content;
    for (int i = 0; i < runs; ++i) {
        auto a = time_to_paint(display, "the application", {argv[2]}, background, ink);
        auto b = a ? time_to_paint(display, "the bare WebKitGTK window", {argv[3], argv[4]}, background, ink)
                   : std::nullopt;
        if (!a || !b) {
            XCloseDisplay(display);
            return 1;
        }
        app_fill.push_back(a->fill);
        app_content.push_back(a->content);
        bare_fill.push_back(b->fill);
        bare_content.push_back(b->content);
    }
    double af = median(app_fill), bf = median(bare_fill), ac = median(app_content), bc = median(bare_content);
    std::printf(
        "start-up to the background fill (median of %d, the older figure): application %.1f ms, bare WebKitGTK "
        "window %.1f ms, ratio %.2f\n",
        runs, af, bf, af / bf);
    std::printf(
        "start-up to first content (median of %d): application %.1f ms, bare WebKitGTK window %.1f ms, ratio %.2f\n",
        runs, ac, bc, ac / bc);
    std::printf("load average at the end %s\n", load_average().c_str());
    XCloseDisplay(display);
    return 0;
}
