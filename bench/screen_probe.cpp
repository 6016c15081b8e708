// Watches the screen of the X display for what a person would see, and presses keys as the
// keyboard does (XTest), so the application and the bare page are timed by one method from
// outside: no clock of the page is trusted.
//
//   screen_probe find-color RRGGBB
//       the bounding box of the pixels of that colour on the screen, as JSON (or null)
//   screen_probe wait-color RRGGBB MIN_RUN TIMEOUT_MS [KEY]
//       presses KEY (an X key name such as Return), then polls the screen until one row holds
//       MIN_RUN pixels of that colour side by side; prints the milliseconds from the press
//   screen_probe keys X Y W H COUNT KEY
//       COUNT times: waits until the cell X,Y,W,H shows no glyph, presses KEY, and polls the
//       cell until a glyph is drawn there (light pixels that are not a whole block), then
//       erases it with BackSpace; prints the milliseconds of each press as a JSON list (a cell
//       that does not clear within a minute, stretched by the load, ends the list early)
//   screen_probe locate-glyph X Y CELL_W CELL_H COLS ROWS KEY [TIMEOUT_MS]
//       presses KEY, and finds the cell of the grid at X,Y whose light pixels grew the most: where
//       the terminal drew the typed glyph (prints {"col":..,"row":..}, or null when no cell grew
//       by a glyph within TIMEOUT_MS, default 60000, stretched by the load); then erases it
//   screen_probe focus-none
//       takes the keyboard focus away from every window, as when the user is elsewhere
//
// Colours match within a small tolerance: a see-through background may shade them a little.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "load_average.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb parse_rgb(const char* hex) {
    unsigned long v = std::strtoul(hex, nullptr, 16);
    return Rgb{static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
}

struct ImageDeleter {
    void operator()(XImage* image) const {
        if (image) XDestroyImage(image);
    }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

struct DisplayCloser {
    void operator()(Display* d) const {
        if (d) XCloseDisplay(d);
    }
};

class ScreenGrabber {
public:
    explicit ScreenGrabber(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, root_, &attributes);
        width_ = attributes.width;
        height_ = attributes.height;
    }
    int width() const { return width_; }
    int height() const { return height_; }
    ImagePtr grab(int x, int y, int w, int h) const {
        return ImagePtr(
            XGetImage(display_, root_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap));
    }
    ImagePtr grab_all() const { return grab(0, 0, width_, height_); }
    Display* display() const { return display_; }
    Window root() const { return root_; }

private:
    Display* display_;
    Window root_;
    int width_ = 0, height_ = 0;
};

// The whole screen grabbed again and again into one image shared with the X server: a watch
// that polls through XGetImage copies every frame through the socket, which took a processor
// of its own (the probe and the server) and so slowed what it watched. Falls back to XGetImage
// where the server shares no memory.
class SharedScreenImage {
public:
    explicit SharedScreenImage(const ScreenGrabber& screen) : screen_(screen) {
        Display* display = screen.display();
        if (!XShmQueryExtension(display)) return;
        const int number = DefaultScreen(display);
        image_.reset(XShmCreateImage(display, DefaultVisual(display, number),
                                     static_cast<unsigned>(DefaultDepth(display, number)), ZPixmap, nullptr, &info_,
                                     static_cast<unsigned>(screen.width()), static_cast<unsigned>(screen.height())));
        if (!image_) return;
        info_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                             IPC_CREAT | 0600);
        if (info_.shmid < 0) {
            release();
            return;
        }
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        // Marked for removal at once: the segment goes when the last process detaches, even
        // if this one is killed.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        if (info_.shmaddr == reinterpret_cast<char*>(-1)) {
            release();
            return;
        }
        info_.readOnly = False;
        if (!XShmAttach(display, &info_)) {
            release();
            return;
        }
        XSync(display, False);
        attached_ = true;
    }
    ~SharedScreenImage() { release(); }
    SharedScreenImage(const SharedScreenImage&) = delete;
    SharedScreenImage& operator=(const SharedScreenImage&) = delete;

    // The screen as it is now; null when it could not be read. The image is valid until the
    // next call.
    XImage* grab() {
        if (!attached_) {
            fallback_ = screen_.grab_all();
            return fallback_.get();
        }
        if (!XShmGetImage(screen_.display(), screen_.root(), image_.get(), 0, 0, AllPlanes)) return nullptr;
        return image_.get();
    }

private:
    void release() {
        if (attached_) {
            XShmDetach(screen_.display(), &info_);
            XSync(screen_.display(), False);
            attached_ = false;
        }
        if (info_.shmaddr && info_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info_.shmaddr);
        info_.shmaddr = nullptr;
        if (image_) image_->data = nullptr;  // the segment is not XDestroyImage's to free
        image_.reset();
    }

    const ScreenGrabber& screen_;
    XShmSegmentInfo info_{};
    ImagePtr image_;
    ImagePtr fallback_;
    bool attached_ = false;
};

Rgb pixel_at(XImage* image, int x, int y) {
    // The screen's usual format read directly: a call per pixel would cost more than the watch.
    unsigned long p = image->bits_per_pixel == 32
                          ? *reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line + x * 4)
                          : XGetPixel(image, x, y);
    return Rgb{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
}

bool near(const Rgb& a, const Rgb& b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The longest run of `colour` in any one row, looking at every `row_step`th row.
int longest_run(XImage* image, const Rgb& colour, int row_step = 1) {
    int best = 0;
    for (int y = 0; y < image->height; y += row_step) {
        int run = 0;
        for (int x = 0; x < image->width; ++x) {
            run = near(pixel_at(image, x, y), colour) ? run + 1 : 0;
            if (run > best) best = run;
        }
    }
    return best;
}

// A glyph's strokes are drawn in the light foreground colour; the art behind a see-through
// background, the dark background and the coloured cursor block are not light.
int light_pixels(XImage* image) {
    int n = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            Rgb p = pixel_at(image, x, y);
            if (p.r >= 150 && p.g >= 150 && p.b >= 150) ++n;
        }
    return n;
}

void press(Display* display, const char* key) {
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
    if (code == 0) {
        std::fprintf(stderr, "no key named %s\n", key);
        std::exit(2);
    }
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XSync(display, False);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int find_color(const ScreenGrabber& screen, const Rgb& colour) {
    ImagePtr image = screen.grab_all();
    int x0 = screen.width(), y0 = screen.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (near(pixel_at(image.get(), x, y), colour)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) std::printf("null\n");
    else std::printf("{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d}\n", x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return 0;
}

int wait_color(Display* display, const ScreenGrabber& screen, const Rgb& colour, int min_run, int timeout_ms,
               const char* key) {
    if (key) press(display, key);
    SharedScreenImage shared(screen);
    // A row of terminal cells is many pixels tall: every third row of the screen finds it.
    constexpr int kRowStep = 3;
    auto start = Clock::now();
    int polls = 0;
    while (ms_since(start) < timeout_ms) {
        ++polls;
        XImage* image = shared.grab();
        if (image && longest_run(image, colour, kRowStep) >= min_run) {
            std::printf("{\"ms\":%.1f,\"polls\":%d}\n", ms_since(start), polls);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::printf("{\"ms\":null,\"polls\":%d}\n", polls);
    return 1;
}

int keys(Display* display, const ScreenGrabber& screen, int x, int y, int w, int h, int count, const char* key) {
    const int glyph = std::max(6, w * h / 25);  // light pixels that make a glyph
    const int block = w * h * 3 / 4;            // more than this is a light block, not a glyph
    auto cell = [&] {
        ImagePtr image = screen.grab(x, y, w, h);
        return image ? light_pixels(image.get()) : 0;
    };
    auto wait_until = [&](auto test, double ms) {
        auto start = Clock::now();
        while (ms_since(start) < ms) {
            if (test(cell())) return ms_since(start);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return -1.0;
    };
    std::mt19937 random(42);
    std::printf("[");
    for (int i = 0; i < count; ++i) {
        // Not timed: the erasing BackSpace of the press before may take long on a busy machine,
        // so this wait's minute stretches with the load while it runs.
        SetUpDeadline clear(60000);
        bool cleared = false;
        while (!(cleared = cell() < glyph) && !clear.passed())
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (!cleared) {
            std::fprintf(stderr, "the cell did not clear within %.0f s of the last BackSpace (load %s)\n",
                         clear.limit_ms() / 1000, load_average().c_str());
            break;
        }
        // A typist's pace, at varying phases of the display's frames and the cursor's blink.
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + random() % 90));
        press(display, key);
        double ms = wait_until([&](int n) { return n >= glyph && n <= block; }, 5000);
        std::printf("%s%.2f", i ? "," : "", ms);
        std::fflush(stdout);
        press(display, "BackSpace");
    }
    std::printf("]\n");
    return 0;
}

int locate_glyph(Display* display, const ScreenGrabber& screen, int x, int y, int cw, int ch, int cols, int rows,
                 const char* key, int timeout_ms) {
    auto light_per_cell = [&] {
        std::vector<int> counts(static_cast<std::size_t>(cols * rows), 0);
        ImagePtr image = screen.grab(x, y, cw * cols, ch * rows);
        if (!image) return counts;
        for (int py = 0; py < image->height; ++py)
            for (int px = 0; px < image->width; ++px) {
                Rgb p = pixel_at(image.get(), px, py);
                if (p.r >= 150 && p.g >= 150 && p.b >= 150)
                    ++counts[static_cast<std::size_t>((py / ch) * cols + px / cw)];
            }
        return counts;
    };
    // The cell that grew the most since `before`, and by how much.
    auto most_grown = [&](const std::vector<int>& before, const std::vector<int>& after) {
        int best = -1, growth = 0;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] - before[i] > growth) {
                growth = after[i] - before[i];
                best = static_cast<int>(i);
            }
        return std::pair{best, growth};
    };
    const int glyph = std::max(6, cw * ch / 25);  // light pixels that make a glyph, as in `keys`
    auto before = light_per_cell();
    press(display, key);
    // A set-up step, not a measure: the glyph is looked for until it shows, however busy the
    // machine, then looked at once more after a pause in case it was caught half drawn.
    SetUpDeadline deadline(timeout_ms);
    auto [best, growth] = most_grown(before, light_per_cell());
    while (growth < glyph && !deadline.passed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::tie(best, growth) = most_grown(before, light_per_cell());
    }
    if (growth >= glyph) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::tie(best, growth) = most_grown(before, light_per_cell());
    }
    press(display, "BackSpace");
    if (best < 0 || growth < glyph) std::printf("null\n");
    else std::printf("{\"col\":%d,\"row\":%d,\"light\":%d}\n", best % cols, best / cols, growth);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    ScreenGrabber screen(display.get());
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "find-color" && argc == 3) return find_color(screen, parse_rgb(argv[2]));
    if (command == "wait-color" && (argc == 5 || argc == 6))
        return wait_color(display.get(), screen, parse_rgb(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                          argc == 6 ? argv[5] : nullptr);
    if (command == "keys" && argc == 8)
        return keys(display.get(), screen, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                    std::atoi(argv[5]), std::atoi(argv[6]), argv[7]);
    if (command == "locate-glyph" && (argc == 9 || argc == 10))
        return locate_glyph(display.get(), screen, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                            std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), argv[8],
                            argc == 10 ? std::atoi(argv[9]) : 60000);
    if (command == "focus-none") {
        XSetInputFocus(display.get(), None, RevertToNone, CurrentTime);
        XSync(display.get(), False);
        return 0;
    }
    std::fprintf(stderr, "usage: see the head of screen_probe.cpp\n");
    return 2;
}
