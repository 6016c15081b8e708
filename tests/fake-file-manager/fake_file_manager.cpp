// A file manager for tests: owns org.freedesktop.FileManager1 on the session bus that
// DBUS_SESSION_BUS_ADDRESS names and writes the item addresses of every ShowItems call it gets
// as one JSON line (an array of text) to a file.
//
//   fake-file-manager --log <file>
//
// It prints "ready" on standard output once it holds the name, and ends when it loses the name
// or the bus goes away (bus_service.hpp).

#include "bus_service.hpp"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--log") != 0) {
        std::fprintf(stderr, "usage: fake-file-manager --log <file>\n");
        return 2;
    }
    Manager manager{argv[2]};
    return korvel::testkit::run_bus_service({"fake-file-manager", "org.freedesktop.FileManager1",
                                             "/org/freedesktop/FileManager1", kIntrospection, on_method, &manager});
}
