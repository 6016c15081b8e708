#include "key_grabs.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib.h>

#include <string>
#include <utility>
#include <vector>

namespace korvel::global_shortcut {

namespace {

// The modifiers a shortcut is made of; the lock states are ignored when matching a press.
constexpr unsigned int kShortcutModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Xlib reports a failed request to one process-wide handler, long after the request, so a
// grab is checked by syncing with this handler in place. Main thread only.
struct ErrorTrap {
    Display* display = nullptr;
    int first_error = 0;
    XErrorHandler previous = nullptr;
};
ErrorTrap trap;

int record_error(Display* display, XErrorEvent* error) {
    if (display == trap.display) {
        if (trap.first_error == 0) trap.first_error = error->error_code;
        return 0;
    }
    return trap.previous ? trap.previous(display, error) : 0;
}

// Runs `requests`, waits until the server has handled them and answers the first error code,
// or 0.
template <class Requests>
int checked(Display* display, Requests requests) {
    trap = ErrorTrap{display, 0, XSetErrorHandler(record_error)};
    requests();
    XSync(display, False);
    const int error = trap.first_error;
    XSetErrorHandler(trap.previous);
    trap = ErrorTrap{};
    return error;
}

unsigned int num_lock_mask(Display* display) {
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    unsigned int mask = 0;
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int modifier = 0; modifier < 8 && num_lock != 0; ++modifier)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
        XFreeModifiermap(map);
    }
    return mask;
}

}  // namespace

struct KeyGrabs::Connection {
    Display* display = nullptr;
    GSource* source = nullptr;
    unsigned int num_lock = 0;

    std::vector<unsigned int> lock_states() const { return {0, LockMask, num_lock, LockMask | num_lock}; }

    ~Connection() {
        if (source) {
            g_source_destroy(source);
            g_source_unref(source);
        }
        if (display) XCloseDisplay(display);
    }
};

namespace {

// Ready whenever Xlib has events queued, not only when the socket has bytes: a sync may
// already have read them into the queue.
struct XEventSource {
    GSource base;
    Display* display;
    KeyGrabs* owner;
};

gboolean source_prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return XPending(reinterpret_cast<XEventSource*>(source)->display) > 0;
}

gboolean source_check(GSource* source) { return XPending(reinterpret_cast<XEventSource*>(source)->display) > 0; }

gboolean source_dispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<XEventSource*>(source)->owner->take_events();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs source_funcs = {source_prepare, source_check, source_dispatch, nullptr, nullptr, nullptr};

}  // namespace

shell::Result<std::unique_ptr<KeyGrabs>> KeyGrabs::open(OnKey on_key) {
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (!connection->display)
        return shell::make_error("Global shortcuts need an X11 display, and none could be opened");
    // Without this the server sends a release before every repeated press of a held key.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(connection->display, True, &supported);
    connection->num_lock = num_lock_mask(connection->display);
    XSelectInput(connection->display, DefaultRootWindow(connection->display), KeyPressMask | KeyReleaseMask);
    return std::unique_ptr<KeyGrabs>(new KeyGrabs(std::move(connection), std::move(on_key)));
}

KeyGrabs::KeyGrabs(std::unique_ptr<Connection> connection, OnKey on_key)
    : connection_(std::move(connection)), on_key_(std::move(on_key)) {
    auto* source = reinterpret_cast<XEventSource*>(g_source_new(&source_funcs, sizeof(XEventSource)));
    source->display = connection_->display;
    source->owner = this;
    g_source_add_unix_fd(&source->base, ConnectionNumber(connection_->display), G_IO_IN);
    g_source_attach(&source->base, nullptr);
    connection_->source = &source->base;
}

KeyGrabs::~KeyGrabs() { ungrab_all(); }

shell::Result<void> KeyGrabs::grab(const std::string& shortcut, const Accelerator& accelerator) {
    Display* display = connection_->display;
    const KeyCode keycode = XKeysymToKeycode(display, accelerator.keysym);
    if (keycode == 0) return shell::make_error("The shortcut \"" + shortcut + "\" names a key this keyboard lacks");
    const Window root = DefaultRootWindow(display);
    const auto locks = connection_->lock_states();
    const int error = checked(display, [&] {
        for (unsigned int lock : locks)
            XGrabKey(display, keycode, accelerator.modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
    });
    const Grab made{keycode, accelerator.modifiers};
    if (error != 0) {
        // Some of the four may have been taken before the refusal: none of them stays.
        release(made);
        if (error == BadAccess)
            return shell::make_error("The shortcut \"" + shortcut + "\" is already taken by another application");
        return shell::make_error("The shortcut \"" + shortcut + "\" could not be grabbed (X error " +
                                 std::to_string(error) + ")");
    }
    grabs_[shortcut] = made;
    return {};
}

void KeyGrabs::release(const Grab& grab) {
    Display* display = connection_->display;
    const Window root = DefaultRootWindow(display);
    const auto locks = connection_->lock_states();
    checked(display, [&] {
        for (unsigned int lock : locks) XUngrabKey(display, grab.keycode, grab.modifiers | lock, root);
    });
}

void KeyGrabs::ungrab(const std::string& shortcut) {
    const auto found = grabs_.find(shortcut);
    if (found == grabs_.end()) return;
    release(found->second);
    std::erase_if(down_, [&](const auto& entry) { return entry.second == shortcut; });
    grabs_.erase(found);
}

void KeyGrabs::ungrab_all() {
    while (!grabs_.empty()) ungrab(grabs_.begin()->first);
}

void KeyGrabs::take_events() {
    Display* display = connection_->display;
    const unsigned int locks = LockMask | connection_->num_lock;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress && event.type != KeyRelease) continue;
        const unsigned int keycode = event.xkey.keycode;
        if (event.type == KeyRelease) {
            // Matched by key alone: the modifiers may already be up when the key is let go.
            const auto held = down_.find(keycode);
            if (held == down_.end()) continue;
            const std::string shortcut = held->second;
            down_.erase(held);
            on_key_(shortcut, false);
            continue;
        }
        if (down_.contains(keycode)) continue;  // the server's auto-repeat of a held key
        const unsigned int modifiers = event.xkey.state & ~locks & kShortcutModifiers;
        for (const auto& [shortcut, grab] : grabs_) {
            if (grab.keycode != keycode || grab.modifiers != modifiers) continue;
            const std::string pressed = shortcut;
            down_[keycode] = pressed;
            on_key_(pressed, true);
            break;
        }
    }
}

}  // namespace korvel::global_shortcut
