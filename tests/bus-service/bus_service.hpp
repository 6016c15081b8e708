#pragma once
// The part every fake desktop service of the tests shares: it owns its name on the session bus
// that DBUS_SESSION_BUS_ADDRESS names, serves one object there, prints "ready" on standard
// output once it holds the name, and ends when it loses the name or the bus goes away.

#include <gio/gio.h>

#include <cstdio>

namespace korvel::testkit {

struct BusService {
    const char* program;  // for messages
    const char* bus_name;
    const char* object_path;
    const char* introspection;  // one interface
    GDBusInterfaceMethodCallFunc on_method;
    void* data;  // handed to on_method
};

// Runs the service until its name is lost; answers the program's exit status.
inline int run_bus_service(const BusService& service) {
    struct Run {
        const BusService& service;
        GMainLoop* loop;
        int exit_code;
    } run{service, g_main_loop_new(nullptr, FALSE), 0};

    auto on_bus = [](GDBusConnection* connection, const char*, gpointer data) {
        auto* run = static_cast<Run*>(data);
        GError* error = nullptr;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(run->service.introspection, &error);
        // Each program serves one object, so one table lives as long as the program.
        static const GDBusInterfaceVTable vtable{run->service.on_method, nullptr, nullptr, {}};
        if (!node || !g_dbus_connection_register_object(connection, run->service.object_path, node->interfaces[0],
                                                        &vtable, run->service.data, nullptr, &error)) {
            std::fprintf(stderr, "%s: %s\n", run->service.program,
                         error ? error->message : "cannot register the object");
            run->exit_code = 1;
            g_main_loop_quit(run->loop);
        }
        if (node) g_dbus_node_info_unref(node);
        if (error) g_error_free(error);
    };
    auto on_name = [](GDBusConnection*, const char*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
    };
    auto on_name_lost = [](GDBusConnection* connection, const char*, gpointer data) {
        auto* run = static_cast<Run*>(data);
        if (connection) std::fprintf(stderr, "%s: the name is taken or lost\n", run->service.program);
        run->exit_code = connection ? 1 : 0;
        g_main_loop_quit(run->loop);
    };
    guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, service.bus_name, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                                 on_name_lost, &run, nullptr);
    g_main_loop_run(run.loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(run.loop);
    return run.exit_code;
}

}  // namespace korvel::testkit
