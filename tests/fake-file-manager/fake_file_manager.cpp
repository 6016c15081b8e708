// A file manager for tests: owns org.freedesktop.FileManager1 on the session bus that
// DBUS_SESSION_BUS_ADDRESS names and writes the item addresses of every ShowItems call it gets
// as one JSON line (an array of text) to a file.
//
//   fake-file-manager --log <file>
//
// It prints "ready" on standard output once it holds the name, and ends when it loses the name
// or the bus goes away.

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/>
    </method>
    <method name="ShowFolders">
      <arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)XML";

struct Manager {
    std::string log_path;
    GMainLoop* loop = nullptr;
    int exit_code = 0;
};

void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
    auto* manager = static_cast<Manager*>(data);
    if (std::strcmp(method, "ShowItems") == 0) {
        GVariantIter* uris = nullptr;
        const char* startup_id = nullptr;
        g_variant_get(parameters, "(as&s)", &uris, &startup_id);
        nlohmann::json record = nlohmann::json::array();
        for (const char* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);) record.push_back(uri);
        g_variant_iter_free(uris);
        // Written before the answer, so a test that sees the answer finds the line.
        std::ofstream(manager->log_path, std::ios::app) << record.dump() << '\n';
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_bus(GDBusConnection* connection, const char*, gpointer data) {
    auto* manager = static_cast<Manager*>(data);
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
    if (!node || !g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                    &vtable, manager, nullptr, &error)) {
        std::fprintf(stderr, "fake-file-manager: %s\n", error ? error->message : "cannot register the object");
        manager->exit_code = 1;
        g_main_loop_quit(manager->loop);
    }
    if (node) g_dbus_node_info_unref(node);
    if (error) g_error_free(error);
}

void on_name(GDBusConnection*, const char*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

void on_name_lost(GDBusConnection* connection, const char*, gpointer data) {
    auto* manager = static_cast<Manager*>(data);
    if (connection) std::fprintf(stderr, "fake-file-manager: the name is taken or lost\n");
    manager->exit_code = connection ? 1 : 0;
    g_main_loop_quit(manager->loop);
}

}  // namespace

int main(int argc, char** argv) {
    Manager manager;
    if (argc != 3 || std::strcmp(argv[1], "--log") != 0) {
        std::fprintf(stderr, "usage: fake-file-manager --log <file>\n");
        return 2;
    }
    manager.log_path = argv[2];
    manager.loop = g_main_loop_new(nullptr, FALSE);
    guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 on_bus, on_name, on_name_lost, &manager, nullptr);
    g_main_loop_run(manager.loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(manager.loop);
    return manager.exit_code;
}
