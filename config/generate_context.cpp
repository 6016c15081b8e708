// Turns the application configuration in config/ into C++ at build time, so nothing is read
// at run time. Usage:
//   generate_context <app.json> <out.cpp> [--dev] [--pubkey TEXT] [--cloud-origin URL] <capability.json>...
// The cloud service's origin ("cloudOrigin", or --cloud-origin) is written once: the content
// policy and the updater's endpoints name it as {{cloud_origin}} (its https form) and
// {{cloud_socket_origin}} (its wss form).

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

std::string literal(const std::string& text) {
    std::ostringstream out;
    out << '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    // Octal escapes keep UTF-8 bytes exact and cannot run into a following digit.
                    out << '\\' << char('0' + ((c >> 6) & 7)) << char('0' + ((c >> 3) & 7)) << char('0' + (c & 7));
                } else {
                    out << c;
                }
        }
    }
    out << '"';
    return out.str();
}

std::string string_list(const Json& array) {
    std::string out = "{";
    bool first = true;
    for (const auto& item : array) {
        if (!first) out += ", ";
        out += literal(item.get<std::string>());
        first = false;
    }
    return out + "}";
}

Json read_json(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Json::parse(in);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Only "https://" and a host (with an optional port): no path, no query, no trailing slash,
// since every path of the service is appended to it.
std::string checked_cloud_origin(const std::string& origin) {
    const std::string scheme = "https://";
    const auto host = origin.substr(origin.starts_with(scheme) ? scheme.size() : 0);
    bool plain_host = !host.empty() && origin.starts_with(scheme);
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':')) plain_host = false;
    if (!plain_host) throw std::runtime_error("cloudOrigin must be https:// and a host, without a path: " + origin);
    return origin;
}

std::string with_cloud_origin(std::string text, const std::string& origin) {
    replace_all(text, "{{cloud_socket_origin}}", "wss://" + origin.substr(std::string("https://").size()));
    replace_all(text, "{{cloud_origin}}", origin);
    return text;
}

std::string join(const Json& directives, const std::string& origin) {
    std::string out;
    for (const auto& d : directives) {
        if (!out.empty()) out += "; ";
        out += with_cloud_origin(d.get<std::string>(), origin);
    }
    return out;
}

Json endpoints_of(const Json& endpoints, const std::string& origin) {
    Json out = Json::array();
    for (const auto& e : endpoints) out.push_back(with_cloud_origin(e.get<std::string>(), origin));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: generate_context <app.json> <out.cpp> [--dev] [--pubkey TEXT] [--cloud-origin URL] "
                     "<capability.json>...\n";
        return 2;
    }
    try {
        Json app = read_json(argv[1]);
        std::string out_path = argv[2];
        bool dev = false;
        std::string pubkey = app["plugins"]["updater"].value("pubkey", "");
        std::string cloud_origin = app["cloudOrigin"].get<std::string>();
        std::vector<Json> capabilities;
        for (int i = 3; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--dev") dev = true;
            else if (arg == "--pubkey" && i + 1 < argc) pubkey = argv[++i];
            else if (arg == "--cloud-origin" && i + 1 < argc) {
                std::string given = argv[++i];
                if (!given.empty()) cloud_origin = given;
            } else capabilities.push_back(read_json(arg));
        }

        checked_cloud_origin(cloud_origin);

        std::ostringstream cpp;
        cpp << "// Generated from config/ at build time. Do not edit.\n"
            << "#include \"korvel/shell/config.hpp\"\n\n"
            << "namespace korvel::shell {\n\n"
            << "Context generate_context() {\n"
            << "    Context ctx;\n"
            << "    auto& c = ctx.config;\n"
            << "    c.product_name = " << literal(app["productName"]) << ";\n"
            << "    c.version = " << literal(app["version"]) << ";\n"
            << "    c.identifier = " << literal(app["identifier"]) << ";\n"
            << "    c.description = " << literal(app["description"]) << ";\n"
            << "    c.cloud_origin = " << literal(cloud_origin) << ";\n"
            << "    c.content_security_policy = " << literal(join(app["app"]["security"]["csp"], cloud_origin)) << ";\n"
            << "    c.dev_url = " << literal(dev ? app["build"]["devUrl"].get<std::string>() : std::string()) << ";\n"
            << "    c.deep_link_schemes = " << string_list(app["plugins"]["deep-link"]["desktop"]["schemes"]) << ";\n"
            << "    c.updater.endpoints = "
            << string_list(endpoints_of(app["plugins"]["updater"]["endpoints"], cloud_origin)) << ";\n"
            << "    c.updater.pubkey = " << literal(pubkey) << ";\n";
        for (const auto& w : app["app"]["windows"]) {
            cpp << "    {\n        WindowConfig w;\n"
                << "        w.label = " << literal(w["label"]) << ";\n"
                << "        w.url = " << literal(w["url"]) << ";\n"
                << "        w.title = " << literal(w["title"]) << ";\n"
                << "        w.width = " << w["width"].get<int>() << ";\n"
                << "        w.height = " << w["height"].get<int>() << ";\n"
                << "        w.min_width = " << w.value("minWidth", 0) << ";\n"
                << "        w.min_height = " << w.value("minHeight", 0) << ";\n"
                << "        w.decorations = " << (w.value("decorations", true) ? "true" : "false") << ";\n"
                << "        w.resizable = " << (w.value("resizable", true) ? "true" : "false") << ";\n"
                << "        w.visible = " << (w.value("visible", true) ? "true" : "false") << ";\n"
                << "        w.focus = " << (w.value("focus", true) ? "true" : "false") << ";\n"
                << "        w.shadow = " << (w.value("shadow", true) ? "true" : "false") << ";\n"
                << "        w.drag_drop_enabled = " << (w.value("dragDropEnabled", true) ? "true" : "false") << ";\n"
                << "        w.background_color = " << literal(w.value("backgroundColor", std::string())) << ";\n"
                << "        c.windows.push_back(std::move(w));\n    }\n";
        }
        for (const auto& cap : capabilities) {
            cpp << "    {\n        Capability cap;\n"
                << "        cap.identifier = " << literal(cap["identifier"]) << ";\n"
                << "        cap.windows = " << string_list(cap["windows"]) << ";\n"
                << "        cap.remote = " << (cap.value("remote", false) ? "true" : "false") << ";\n";
            for (const char* kind : {"allow", "deny"}) {
                if (!cap.contains(kind)) continue;
                for (const auto& [plugin, commands] : cap[kind].items())
                    for (const auto& command : commands)
                        cpp << "        cap." << (std::string(kind) == "allow" ? "allowed" : "denied") << ".insert("
                            << literal(plugin + "|" + command.get<std::string>()) << ");\n";
            }
            cpp << "        ctx.capabilities.push_back(std::move(cap));\n    }\n";
            if (cap.contains("scopes")) {
                const auto& scopes = cap["scopes"];
                if (scopes.contains("fs")) {
                    cpp << "    ctx.fs_scope.allow = " << string_list(scopes["fs"]["allow"]) << ";\n"
                        << "    ctx.fs_scope.deny = " << string_list(scopes["fs"]["deny"]) << ";\n";
                }
                if (scopes.contains("opener"))
                    cpp << "    ctx.opener_scope = " << string_list(scopes["opener"]) << ";\n";
                if (scopes.contains("shellOpen")) {
                    cpp << "    ctx.shell_open_scope.pattern = " << literal(scopes["shellOpen"]["pattern"]) << ";\n"
                        << "    ctx.shell_open_scope.extra = " << string_list(scopes["shellOpen"]["extra"]) << ";\n";
                }
            }
        }
        cpp << "    return ctx;\n}\n\n}  // namespace korvel::shell\n";

        // Write only when changed, so an unchanged configuration rebuilds nothing.
        std::string text = cpp.str();
        std::ifstream existing(out_path);
        std::stringstream old;
        if (existing) old << existing.rdbuf();
        if (old.str() != text) {
            std::ofstream out(out_path);
            out << text;
            if (!out) throw std::runtime_error("cannot write " + out_path);
        }
    } catch (const std::exception& e) {
        std::cerr << "generate_context: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
