/*
 * Talks to the desktop's notification server over the session bus without blocking the main loop.
 * Both public operations start a BusCall, which finds the bus, sends one method call and reports a
 * single outcome to its callback. The timer and the pending bus operation each own a share of the
 * call, so it lives until the last of them has finished.
 */
#include "desktop_notifications.hpp"

#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/main_thread.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace korvel::notification {

using shell::GErrorPtr;
using shell::GObjectPtr;
using shell::Result;

namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

using VariantPtr = shell::ReleasingPtr<GVariant, g_variant_unref>;

// One method call to the notification server. The deadline covers finding the bus as well as
// the reply: GLib's own connection set-up cannot be cut short, so whichever of the answer and
// the deadline comes first answers, and the later one only lets go of its share.
class BusCall {
public:
    using Done = std::function<void(Result<VariantPtr>)>;

    // Main thread only. The timer's share is freed when its source is destroyed, the bus
    // operation's share by the callback that receives it.
    static void start(const char* method, GVariant* parameters, const GVariantType* reply_type, Done done) {
        shell::main_thread::check("a call to the notification server");
        auto call = std::make_shared<BusCall>(method, parameters, reply_type, std::move(done));
        call->timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, kBusTimeoutMs, on_deadline, share(call), release);
        g_bus_get(G_BUS_TYPE_SESSION, call->cancellable_.get(), on_bus, share(call));
    }

    // Sinking the floating reference makes the call own its parameters. They must survive the wait
    // for the bus, and are released even if no message is ever sent.
    BusCall(const char* method, GVariant* parameters, const GVariantType* reply_type, Done done)
        : method_(method),
          parameters_(parameters ? g_variant_ref_sink(parameters) : nullptr),
          reply_type_(reply_type),
          done_(std::move(done)) {}

private:
    using Share = std::shared_ptr<BusCall>;

    // GLib carries only a raw pointer, so each share is a shared_ptr on the heap. Each must be
    // deleted exactly once, or the call leaks or dies early.
    static gpointer share(const Share& call) { return new Share(call); }
    static void release(gpointer data) { delete static_cast<Share*>(data); }
    static BusCall& of(gpointer data) { return **static_cast<Share*>(data); }

    // The first outcome wins and later ones return at the empty done_. The callback is moved out
    // before anything else happens, so cancelling or re-entry cannot run it twice.
    void answer(Result<VariantPtr> outcome) {
        if (!done_) return;
        Done done = std::move(done_);
        done_ = nullptr;
        // Removing the source frees the timer's share. The object survives this because the bus
        // callback that got here holds its own share.
        if (timer_) g_source_remove(timer_);
        timer_ = 0;
        // Ends a bus operation that is still pending. Its callback then runs with an error, finds
        // done_ empty and merely frees its share.
        g_cancellable_cancel(cancellable_.get());
        done(std::move(outcome));
    }

    void fail(const char* step, GError* error) {
        std::string why = error ? error->message : "no answer";
        // An error sent by the server carries a prefix with its D-Bus error name; stripping it
        // leaves the readable message.
        if (error && g_dbus_error_is_remote_error(error)) {
            g_dbus_error_strip_remote_error(error);
            why = error->message;
        }
        answer(shell::make_error(std::string(step) + ": " + why));
    }

    static gboolean on_deadline(gpointer data) {
        BusCall& call = of(data);
        // Must be cleared before answering, or answer() would remove the source that is currently
        // being dispatched.
        call.timer_ = 0;  // this source ends as the callback returns
        call.answer(
            shell::make_error("no notification server answered within " + std::to_string(kBusTimeoutMs) + " ms"));
        return G_SOURCE_REMOVE;
    }

    static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
        // Takes the share over, so every early return below frees it.
        std::unique_ptr<Share> held(static_cast<Share*>(data));
        BusCall& call = **held;
        GError* error = nullptr;
        GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &error));
        GErrorPtr owned(error);
        // The deadline has already answered. Stopping here keeps a notification reported as failed
        // from being shown late.
        if (!call.done_) return;
        if (!bus) return call.fail("no session bus", error);
        // Only the bus's own singleton is used, and it is not kept: each question finds it afresh.
        g_dbus_connection_call(bus.get(), kBusName, kObjectPath, kInterface, call.method_,
                               call.parameters_ ? call.parameters_.get() : nullptr, call.reply_type_,
                               G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, call.cancellable_.get(), on_reply,
                               held.release());
    }

    // Receives the share that on_bus released into the call and frees it on return.
    static void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Share> held(static_cast<Share*>(data));
        BusCall& call = **held;
        GError* error = nullptr;
        VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        GErrorPtr owned(error);
        if (!reply) return call.fail("the notification server did not answer", error);
        call.answer(std::move(reply));
    }

    // Kept as a bare pointer across the asynchronous steps, so it must point to text that outlives
    // the call, as the literals passed below do.
    const char* method_;
    VariantPtr parameters_;
    const GVariantType* reply_type_;
    Done done_;
    GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
    guint timer_ = 0;
};

// Returns a floating variant, which BusCall takes over. Its strings are copied, so the local body
// may go away, and building it consumes both builders.
GVariant* notify_parameters(const DesktopNotification& notification) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (notification.sound)
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(notification.sound->c_str()));
    const std::string body = escape_body_markup(notification.body);
    // No id to replace, no icon, no actions, and the server's own display time (-1).
    return g_variant_new("(susssasa{sv}i)", kApplicationName, 0u, "", notification.title.c_str(), body.c_str(),
                         &actions, &hints, -1);
}

}  // namespace

// Each input character is looked at once and the output is never read again, so the "&" that
// begins an escape is not escaped a second time.
std::string escape_body_markup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// Reports whether a server answered with a reply of the expected type; its contents are not looked
// at. An error or the deadline gives false.
void probe_server(std::function<void(bool)> done) {
    BusCall::start("GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
                   [done = std::move(done)](Result<VariantPtr> reply) { done(reply.ok()); });
}

// Success means the server accepted the call. The number in its reply is dropped, so the
// notification cannot be replaced or closed later.
void send_notification(DesktopNotification notification, std::function<void(Result<void>)> done) {
    BusCall::start("Notify", notify_parameters(notification), G_VARIANT_TYPE("(u)"),
                   [done = std::move(done)](Result<VariantPtr> reply) {
                       if (!reply) return done(reply.error());
                       done({});
                   });
}

}  // namespace korvel::notification
