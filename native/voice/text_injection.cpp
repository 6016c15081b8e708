#include "text_injection.hpp"

#include "korvel/shell/main_thread.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>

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

// Ctrl+V through the XTEST extension. Control is let go whenever it went down.
Result<void> send_paste(GdkDisplay* display) {
    if (!GDK_IS_X11_DISPLAY(display)) return make_error("typing needs an X11 display");
    Display* x = gdk_x11_display_get_xdisplay(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x, &event_base, &error_base, &major, &minor))
        return make_error("the X server offers no XTEST extension for synthetic keys");
    const KeyCode control = XKeysymToKeycode(x, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(x, XK_v);
    if (control == 0 || v == 0) return make_error("the keyboard map has no Control_L or v key");

    if (!XTestFakeKeyEvent(x, control, True, CurrentTime)) return make_error("pressing Control failed");
    const bool clicked = XTestFakeKeyEvent(x, v, True, CurrentTime) && XTestFakeKeyEvent(x, v, False, CurrentTime);
    const bool released = XTestFakeKeyEvent(x, control, False, CurrentTime);
    XSync(x, False);
    if (!clicked) return make_error("typing v failed");
    if (!released) return make_error("releasing Control failed");
    return {};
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
    g_usleep(kPauseBeforePasteUs);
    auto pasted = send_paste(gtk_clipboard_get_display(clipboard));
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
