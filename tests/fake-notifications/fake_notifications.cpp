// A notification server for tests: owns org.freedesktop.Notifications on the session bus that
// DBUS_SESSION_BUS_ADDRESS names and writes every Notify call it gets as one JSON line to a file.
//
//   fake-notifications --log <file> [--mute]
//
// It prints "ready" on standard output once it holds the name, and ends when it loses the name
// or the bus goes away. With --mute it holds the name but never answers a call, as a server
// that has hung.

#include "bus_service.hpp"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Answers the desktop notification interface with fixed replies and a running id, and logs Notify
// calls. GDBus checks incoming calls against this XML before on_method sees them, so the format
// strings used for unpacking and answering have to keep the same types as the arguments here. main
// fills one Server from the command line and hands its address to run_bus_service, which passes it
// back to on_method with each call. There a Notify is first turned into JSON by notify_record and
// appended to the log; only then is the call answered or, when muted, set aside until the main
// loop has ended.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/><arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/><arg type="s" name="spec_version" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" name="capabilities" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/><arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/><arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/><arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/><arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
  </interface>
</node>)XML";

struct Server {
    std::string log_path;
    bool mute = false;
    guint32 last_id = 0;
    // Calls held back under --mute. The handler owns each invocation it is given, so these
    // references stay here until main drops them.
    std::vector<GDBusMethodInvocation*> unanswered;
};

// Keeps the common hint types as native JSON values, so a byte 2 is logged as the number 2. Other
// types become GVariant text with type annotations: an int64 of 5 is logged as the string "int64
// 5".
nlohmann::json hint_value(GVariant* value) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return g_variant_get_string(value, nullptr);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return static_cast<bool>(g_variant_get_boolean(value));
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTE)) return g_variant_get_byte(value);
    gchar* printed = g_variant_print(value, TRUE);
    nlohmann::json text = printed;
    g_free(printed);
    return text;
}

// Unpacks the argument tuple in the order the XML declares it. The "&s" strings point into
// parameters and must not be freed or outlive it; the two iterators are allocated here and must be
// freed.
nlohmann::json notify_record(GVariant* parameters) {
    const char *app_name, *app_icon, *summary, *body;
    guint32 replaces_id;
    GVariantIter *actions, *hints;
    gint32 expire_timeout;
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app_name, &replaces_id, &app_icon, &summary, &body, &actions,
                  &hints, &expire_timeout);
    nlohmann::json record = {{"app_name", app_name},
                             {"replaces_id", replaces_id},
                             {"app_icon", app_icon},
                             {"summary", summary},
                             {"body", body},
                             {"actions", nlohmann::json::array()},
                             {"hints", nlohmann::json::object()},
                             {"expire_timeout", expire_timeout}};
    for (const char* action = nullptr; g_variant_iter_next(actions, "&s", &action);)
        record["actions"].push_back(action);
    // The key is borrowed, but each step hands out a new reference to the value, hence the unref
    // in the loop. If a key comes twice, the later value replaces the earlier one.
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
        record["hints"][key] = hint_value(value);
        g_variant_unref(value);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    return record;
}

void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
    auto* server = static_cast<Server*>(data);
    if (std::strcmp(method, "Notify") == 0) {
        // Written before any answer, so a test that sees the answer finds the line.
        std::ofstream(server->log_path, std::ios::app) << notify_record(parameters).dump() << '\n';
    }
    // This comes after the logging, so a muted server still records Notify calls while the caller
    // waits.
    if (server->mute) {
        server->unanswered.push_back(invocation);
        return;
    }
    if (std::strcmp(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "Fake notifications", "korvel-tests",
                                                                        "1", "1.2"));
    } else if (std::strcmp(method, "GetCapabilities") == 0) {
        // The null entry ends the list; "^as" reads up to it.
        const char* capabilities[] = {"body", "body-markup", "sound", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (std::strcmp(method, "Notify") == 0) {
        // Raised before use, so the first notification gets id 1 and 0 is not handed out at the
        // start.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++server->last_id));
    } else {
        // CloseNotification ends up here; null stands for an empty reply, which matches its lack
        // of out arguments.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Server server;
    for (int i = 1; i < argc; ++i) {
        // A trailing --log with no value fails this test and falls through to the usage message.
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) server.log_path = argv[++i];
        else if (std::strcmp(argv[i], "--mute") == 0) server.mute = true;
        else {
            std::fprintf(stderr, "usage: fake-notifications --log <file> [--mute]\n");
            return 2;
        }
    }
    // Catches both a missing --log and an empty path.
    if (server.log_path.empty()) {
        std::fprintf(stderr, "usage: fake-notifications --log <file> [--mute]\n");
        return 2;
    }
    int status = korvel::testkit::run_bus_service({"fake-notifications", "org.freedesktop.Notifications",
                                                   "/org/freedesktop/Notifications", kIntrospection, on_method,
                                                   &server});
    // The loop has ended by now, so on_method can no longer add to the list.
    for (auto* invocation : server.unanswered) g_object_unref(invocation);
    return status;
}
