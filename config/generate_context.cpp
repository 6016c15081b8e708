// Turns the application configuration in config/ into C++ at build time, so nothing is read
// at run time. Usage: generate_context <app.json> <out.cpp> [--dev] [--pubkey TEXT] <capability.json>...

#include <nlohmann/json.hpp>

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

std::string join(const Json& directives) {
    std::string out;
    for (const auto& d : directives) {
        if (!out.empty()) out += "; ";
        out += d.get<std::string>();
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: generate_context <app.json> <out.cpp> [--dev] [--pubkey TEXT] <capability.json>...\n";
        return 2;
    }
    try {
        Json app = read_json(argv[1]);
        std::string out_path = argv[2];
        bool dev = false;
        std::string pubkey = app["plugins"]["updater"].value("pubkey", "");
        std::vector<Json> capabilities;
        for (int i = 3; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--dev") dev = true;
            else if (arg == "--pubkey" && i + 1 < argc) pubkey = argv[++i];
            else capabilities.push_back(read_json(arg));
        }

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
            << "    c.cloud_origin = " << literal(app["cloudOrigin"]) << ";\n"
            << "    c.content_security_policy = " << literal(join(app["app"]["security"]["csp"])) << ";\n"
            << "    c.dev_url = " << literal(dev ? app["build"]["devUrl"].get<std::string>() : std::string()) << ";\n"
            << "    c.deep_link_schemes = " << string_list(app["plugins"]["deep-link"]["desktop"]["schemes"]) << ";\n"
            << "    c.updater.endpoints = " << string_list(app["plugins"]["updater"]["endpoints"]) << ";\n"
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
