// The injection seen from a window of this process: a focused entry on a private X server
// receives the paste, and the clipboard is read back as any other program would read it.

#include "korvel/shell/main_thread.hpp"
#include "korvel/shell/testing.hpp"
#include "korvel/shell/x_server.hpp"
#include "voice_commands.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

// Last: X11's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

using namespace korvel;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until `done` holds or `limit` has passed; answers `done`.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
    }
    return done();
}

void spin_for(std::chrono::milliseconds span) {
    spin_until([] { return false; }, span);
}

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

std::optional<std::string> clipboard_text() {
    gchar* text = gtk_clipboard_wait_for_text(clipboard());
    if (!text) return std::nullopt;
    std::string copy(text);
    g_free(text);
    return copy;
}

class TextInjection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display_ = std::make_unique<testkit::XServer>();
        shell::main_thread::adopt_current();
        // No accessibility bus: it is not what is tested, and nothing of it may reach the machine's.
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK could not open the private display";
    }
    static void TearDownTestSuite() {
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_close(display);
        display_.reset();
    }

    void SetUp() override {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        entry_ = gtk_entry_new();
        gtk_container_add(GTK_CONTAINER(window_), entry_);
        g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer presses) {
                             ++*static_cast<int*>(presses);
                             return FALSE;
                         }),
                         &key_presses_);
        g_signal_connect(clipboard(), "owner-change",
                         G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer changes) { ++*static_cast<int*>(changes); }),
                         &owner_changes_);
        gtk_widget_show_all(window_);
        ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window_); }));
        gtk_window_present(GTK_WINDOW(window_));
        gtk_widget_grab_focus(entry_);
        ASSERT_TRUE(spin_until([&] {
            return gtk_window_is_active(GTK_WINDOW(window_)) && gtk_widget_has_focus(entry_);
        })) << "the test window never got the keyboard focus";
    }
    void TearDown() override {
        g_signal_handlers_disconnect_by_data(clipboard(), &owner_changes_);
        gtk_widget_destroy(window_);
        spin_for(50ms);
    }

    // The command as the runtime runs it: on a worker, which waits while the event loop works.
    shell::Result<shell::Json> inject(const std::string& text, std::uint64_t restore_delay_ms) {
        auto answer = std::async(std::launch::async, [&] { return voice::inject_text(app_, text, restore_delay_ms); });
        EXPECT_TRUE(spin_until([&] { return answer.wait_for(0s) == std::future_status::ready; }));
        return answer.get();
    }

    std::string entry_text() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }

    static inline std::unique_ptr<testkit::XServer> display_;
    shell::App app_{testkit::context_allowing({}), {}, shell::glib_main_poster()};
    GtkWidget* window_ = nullptr;
    GtkWidget* entry_ = nullptr;
    int key_presses_ = 0;
    int owner_changes_ = 0;
};

}  // namespace

TEST_F(TextInjection, TheFocusedEntryGetsTheTextAndTheEarlierTextComesBack) {
    gtk_clipboard_set_text(clipboard(), "copied earlier", -1);
    auto injected = inject("dictated words", 500);
    ASSERT_TRUE(injected.ok()) << injected.error().message;
    EXPECT_EQ(*injected, shell::Json(nullptr));

    EXPECT_TRUE(spin_until([&] { return entry_text() == "dictated words"; })) << entry_text();
    EXPECT_EQ(clipboard_text(), "dictated words");
    EXPECT_TRUE(spin_until([] { return clipboard_text() == "copied earlier"; })) << clipboard_text().value_or("(none)");
    EXPECT_EQ(entry_text(), "dictated words");
}

TEST_F(TextInjection, TextCopiedMeanwhileStays) {
    gtk_clipboard_set_text(clipboard(), "copied earlier", -1);
    auto injected = inject("dictated words", 200);
    ASSERT_TRUE(injected.ok()) << injected.error().message;
    ASSERT_TRUE(spin_until([&] { return entry_text() == "dictated words"; })) << entry_text();
    gtk_clipboard_set_text(clipboard(), "copied meanwhile", -1);
    // Well past the restore.
    spin_for(1000ms);
    EXPECT_EQ(clipboard_text(), "copied meanwhile");
}

TEST_F(TextInjection, AnImageBeforeLeavesTheInjectedText) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    gdk_pixbuf_fill(image, 0x3366ccff);
    gtk_clipboard_set_image(clipboard(), image);
    g_object_unref(image);
    ASSERT_FALSE(clipboard_text().has_value());

    auto injected = inject("over an image", 100);
    ASSERT_TRUE(injected.ok()) << injected.error().message;
    EXPECT_TRUE(spin_until([&] { return entry_text() == "over an image"; })) << entry_text();
    spin_for(600ms);
    EXPECT_EQ(clipboard_text(), "over an image");
}

TEST_F(TextInjection, TwoInjectionsPutTheEarlierTextBack) {
    gtk_clipboard_set_text(clipboard(), "copied earlier", -1);
    auto first = inject("one ", 300);
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(spin_until([&] { return entry_text() == "one "; })) << entry_text();
    auto second = inject("two", 300);
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_TRUE(spin_until([&] { return entry_text() == "one two"; })) << entry_text();
    // The first restore finds the second text there and leaves it; the second puts back what it
    // found, which is the first text or the earlier one when the first restore came in between.
    EXPECT_TRUE(spin_until([] {
        const auto now = clipboard_text();
        return now == "copied earlier" || now == "one ";
    })) << clipboard_text().value_or("(none)");
}

TEST_F(TextInjection, AnEmptyTextTouchesNothing) {
    gtk_clipboard_set_text(clipboard(), "copied earlier", -1);
    ASSERT_TRUE(spin_until([&] { return owner_changes_ > 0; })) << "no owner changes are seen";
    spin_for(300ms);
    const int changes_before = owner_changes_;
    auto injected = inject("", 100);
    ASSERT_TRUE(injected.ok()) << injected.error().message;
    EXPECT_EQ(*injected, shell::Json(nullptr));
    spin_for(500ms);
    EXPECT_EQ(key_presses_, 0);
    EXPECT_EQ(entry_text(), "");
    EXPECT_EQ(owner_changes_, changes_before);
    EXPECT_EQ(clipboard_text(), "copied earlier");
}

namespace {

// The top-level window of this class on the display, or None.
Window window_of_class(Display* x, const char* wanted) {
    Window root = DefaultRootWindow(x), parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(x, children[i], &hint)) continue;
        if (hint.res_class && std::string(hint.res_class) == wanted) found = children[i];
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

// A real xterm, whose Ctrl+V would hand the program inside a ^V: the program must read the text.
TEST_F(TextInjection, AnXtermReadsTheDictatedText) {
    if (!std::getenv("CI") && std::system("command -v xterm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xterm is not installed";
    char folder[] = "/tmp/korvel-xterm-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string out = std::string(folder) + "/typed";
    // Raw input: the bytes reach the program as they are typed, no line needed.
    const std::string script = "stty -icanon -echo; head -c 14 > '" + out + "'";
    std::vector<std::string> args = {"xterm", "-e", "sh", "-c", script};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t xterm = 0;
    ASSERT_EQ(::posix_spawnp(&xterm, "xterm", nullptr, nullptr, argv.data(), environ), 0);

    Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Window terminal = None;
    ASSERT_TRUE(spin_until([&] {
        XSync(x, False);
        terminal = window_of_class(x, "XTerm");
        XWindowAttributes attributes{};
        return terminal != None && XGetWindowAttributes(x, terminal, &attributes) && attributes.map_state == IsViewable;
    })) << "xterm showed no window";
    // No window manager here: the test hands xterm the focus itself.
    spin_for(300ms);
    XSetInputFocus(x, terminal, RevertToParent, CurrentTime);
    XSync(x, False);

    auto injected = inject("dictated words", 300);
    ASSERT_TRUE(injected.ok()) << injected.error().message;
    std::string typed;
    EXPECT_TRUE(spin_until([&] {
        std::ifstream file(out, std::ios::binary);
        typed.assign(std::istreambuf_iterator<char>(file), {});
        return typed.size() >= 14;
    })) << "xterm's program read: "
        << typed;
    EXPECT_EQ(typed, "dictated words");

    ::kill(xterm, SIGTERM);
    ::waitpid(xterm, nullptr, 0);
    std::filesystem::remove_all(folder);
}
