#include "text_injection.hpp"

#include "korvel/shell/main_thread.hpp"
#include "paste_keys.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::voice {

using shell::make_error;
using shell::Result;

namespace {

// The time the focused program gets to see the new clipboard owner before the paste.
constexpr gulong kPauseBeforePasteUs = 30'000;

GtkClipboard* clipboard_of(GdkDisplay* display) {
    return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// Offers `text` in every text form. Unlike gtk_clipboard_set_text, says whether the clipboard
// was taken.
bool put_text(GtkClipboard* clipboard, const std::string& text) {
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    int count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    auto* owned = new std::string(text);
    const bool taken = gtk_clipboard_set_with_data(
        clipboard, targets, static_cast<guint>(count),
        [](GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
            const auto* offered = static_cast<const std::string*>(data);
            gtk_selection_data_set_text(selection, offered->data(), static_cast<gint>(offered->size()));
        },
        [](GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }, owned);
    gtk_target_table_free(targets, count);
    if (!taken) delete owned;
    return taken;
}

// The WM_CLASS of the window that has the keyboard focus, or of the nearest window above it that
// has one (a toolkit focuses a child of the window the window manager knows). Empty names when
// none is found.
std::pair<std::string, std::string> focused_window_class(Display* x) {
    Window window = None;
    int revert = 0;
    XGetInputFocus(x, &window, &revert);
    for (int depth = 0; depth < 32 && window != None && window != PointerRoot; ++depth) {
        XClassHint hint{};
        if (XGetClassHint(x, window, &hint)) {
            std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                                      hint.res_class ? hint.res_class : ""};
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            return names;
        }
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root) break;
        window = parent;
    }
    return {};
}

// The keys that paste into the focused window; Ctrl+V where it cannot be told.
PasteKeys paste_keys_of_focus(GdkDisplay* display) {
    if (!GDK_IS_X11_DISPLAY(display)) return PasteKeys::ControlV;
    const auto [instance, class_name] = focused_window_class(gdk_x11_display_get_xdisplay(display));
    return paste_keys_for(instance, class_name);
}

// The paste keys through the XTEST extension. Every modifier that went down is let go.
Result<void> send_paste(GdkDisplay* display, PasteKeys keys) {
    if (!GDK_IS_X11_DISPLAY(display)) return make_error("typing needs an X11 display");
    Display* x = gdk_x11_display_get_xdisplay(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x, &event_base, &error_base, &major, &minor))
        return make_error("the X server offers no XTEST extension for synthetic keys");
    std::vector<KeySym> modifiers;
    KeySym key = XK_v;
    if (keys == PasteKeys::ControlV) modifiers = {XK_Control_L};
    if (keys == PasteKeys::ControlShiftV) modifiers = {XK_Control_L, XK_Shift_L};
    if (keys == PasteKeys::ShiftInsert) {
        modifiers = {XK_Shift_L};
        key = XK_Insert;
    }
    std::vector<KeyCode> held;
    for (KeySym modifier : modifiers) {
        const KeyCode code = XKeysymToKeycode(x, modifier);
        if (code == 0) return make_error("the keyboard map has no " + std::string(XKeysymToString(modifier)) + " key");
        held.push_back(code);
    }
    const KeyCode pressed = XKeysymToKeycode(x, key);
    if (pressed == 0) return make_error("the keyboard map has no " + std::string(XKeysymToString(key)) + " key");

    bool down = true;
    std::size_t went_down = 0;
    for (KeyCode code : held) {
        if (!XTestFakeKeyEvent(x, code, True, CurrentTime)) {
            down = false;
            break;
        }
        ++went_down;
    }
    const bool clicked = down && XTestFakeKeyEvent(x, pressed, True, CurrentTime) &&
                         XTestFakeKeyEvent(x, pressed, False, CurrentTime);
    bool released = true;
    while (went_down > 0) released = XTestFakeKeyEvent(x, held[--went_down], False, CurrentTime) && released;
    XSync(x, False);
    if (!down) return make_error("pressing the paste keys' modifiers failed");
    if (!clicked) return make_error("typing the paste key failed");
    if (!released) return make_error("releasing the paste keys' modifiers failed");
    return {};
}

// The primary selection, which Shift+Insert pastes, holds the text only until the restore: it
// was the user's highlighted text, which its program let go of when the text took its place.
void release_primary_later(std::string injected, std::uint64_t delay_ms) {
    auto held = std::make_unique<std::string>(std::move(injected));
    const guint interval = delay_ms > G_MAXUINT ? G_MAXUINT : static_cast<guint>(delay_ms);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, interval,
        [](gpointer data) -> gboolean {
            GdkDisplay* display = gdk_display_get_default();
            if (!display) {
                delete static_cast<std::string*>(data);
                return G_SOURCE_REMOVE;
            }
            gtk_clipboard_request_text(
                gtk_clipboard_get_for_display(display, GDK_SELECTION_PRIMARY),
                [](GtkClipboard* primary, const gchar* now, gpointer data) {
                    std::unique_ptr<std::string> injected(static_cast<std::string*>(data));
                    // Anything else there was selected meanwhile.
                    if (now && *injected == now) gtk_clipboard_clear(primary);
                },
                data);
            return G_SOURCE_REMOVE;
        },
        held.release(), nullptr);
}

struct Restore {
    std::string previous;
    std::string injected;
};

void restore_clipboard_later(std::string previous, std::string injected, std::uint64_t delay_ms) {
    // A main-loop timer rather than a thread: the clipboard belongs to the main thread.
    auto restore = std::make_unique<Restore>(Restore{std::move(previous), std::move(injected)});
    const guint interval = delay_ms > G_MAXUINT ? G_MAXUINT : static_cast<guint>(delay_ms);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, interval,
        [](gpointer data) -> gboolean {
            GdkDisplay* display = gdk_display_get_default();
            if (!display) {
                delete static_cast<Restore*>(data);
                return G_SOURCE_REMOVE;
            }
            gtk_clipboard_request_text(
                clipboard_of(display),
                [](GtkClipboard* clipboard, const gchar* now, gpointer data) {
                    std::unique_ptr<Restore> restore(static_cast<Restore*>(data));
                    // Anything else there was put there meanwhile, by the user or another program.
                    if (now && restore->injected == now) (void)put_text(clipboard, restore->previous);
                },
                data);
            return G_SOURCE_REMOVE;
        },
        restore.release(), nullptr);
}

struct Injection {
    std::string text;
    std::uint64_t restore_delay_ms;
    InjectionDone done;
};

void inject_with_previous(GtkClipboard* clipboard, std::optional<std::string> previous, Injection injection) {
    if (!put_text(clipboard, injection.text)) {
        injection.done(make_error("the clipboard could not be taken"));
        return;
    }
    GdkDisplay* display = gtk_clipboard_get_display(clipboard);
    const PasteKeys keys = paste_keys_of_focus(display);
    if (keys == PasteKeys::ShiftInsert) {
        if (!put_text(gtk_clipboard_get_for_display(display, GDK_SELECTION_PRIMARY), injection.text)) {
            injection.done(make_error("the primary selection could not be taken"));
            return;
        }
        release_primary_later(injection.text, injection.restore_delay_ms);
    }
    g_usleep(kPauseBeforePasteUs);
    auto pasted = send_paste(display, keys);
    // After a failed key the injected text stays: the user can still paste it by hand.
    if (pasted && previous) restore_clipboard_later(std::move(*previous), injection.text, injection.restore_delay_ms);
    injection.done(std::move(pasted));
}

}  // namespace

void inject_on_main(std::string text, std::uint64_t restore_delay_ms, InjectionDone done) {
    if (text.empty()) {
        done({});
        return;
    }
    shell::main_thread::check("inject_text");
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        done(make_error("no display to type into"));
        return;
    }
    auto injection = std::make_unique<Injection>(Injection{std::move(text), restore_delay_ms, std::move(done)});
    gtk_clipboard_request_text(
        clipboard_of(display),
        [](GtkClipboard* clipboard, const gchar* previous, gpointer data) {
            std::unique_ptr<Injection> injection(static_cast<Injection*>(data));
            // No text there (an image, say, or nothing at all): nothing to put back.
            inject_with_previous(clipboard, previous ? std::optional<std::string>(previous) : std::nullopt,
                                 std::move(*injection));
        },
        injection.release());
}

}  // namespace korvel::voice
