// Start-up to first paint: starts a program, then watches one pixel of the screen until the
// page's background colour appears there. Runs the application and the bare WebKitGTK
// window alternately, several times each, and prints the medians and their ratio.
//
// usage: first_paint <runs> <app binary> <bare_webview binary> <index.html url>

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
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr unsigned long kPageBackground = 0x101114;

double time_to_paint(Display* display, const std::vector<std::string>& argv) {
    Window root = DefaultRootWindow(display);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    double elapsed = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        XImage* image = XGetImage(display, root, 800, 500, 1, 1, AllPlanes, ZPixmap);
        unsigned long pixel = image ? (XGetPixel(image, 0, 0) & 0xffffff) : 0;
        if (image) XDestroyImage(image);
        if (pixel == kPageBackground) {
            elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Let the screen go back to black before the next run.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return elapsed;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: first_paint <runs> <app> <bare_webview> <index.html url>\n");
        return 2;
    }
    int runs = std::max(1, std::atoi(argv[1]));
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_paint: no display\n");
        return 1;
    }
    std::vector<double> app, bare;
    for (int i = 0; i < runs; ++i) {
        app.push_back(time_to_paint(display, {argv[2]}));
        bare.push_back(time_to_paint(display, {argv[3], argv[4]}));
    }
    double a = median(app), b = median(bare);
    std::printf(
        "start-up to first paint (median of %d): application %.1f ms, bare WebKitGTK window %.1f ms, ratio %.2f\n",
        runs, a, b, b > 0 ? a / b : 0.0);
    XCloseDisplay(display);
    return 0;
}
