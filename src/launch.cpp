#include "launch.hpp"

#include "deep_link.hpp"
#include "models_dir.hpp"
#include "scheme_registration.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace korvel::host {

namespace fs = std::filesystem;

namespace {

void emit_folder(shell::App& app, const std::vector<std::string>& argv, const fs::path& base) {
    if (auto folder = folder_to_open(argv, base)) app.emit(kOpenFolderEvent, shell::Json(*folder));
}

void register_schemes(const shell::App& app) {
    const auto handler = deep_link::handler_for(app);
    for (const auto& scheme : app.config().deep_link_schemes) {
        if (auto registered = deep_link::register_scheme(handler, scheme); !registered) {
            std::fprintf(stderr, "[deep-link] could not register the scheme %s: %s\n", scheme.c_str(),
                         registered.error().message.c_str());
            return;
        }
    }
}

}  // namespace

std::optional<std::string> folder_to_open(const std::vector<std::string>& argv, const fs::path& base) {
    const std::string* chosen = nullptr;
    for (std::size_t i = 1; i < argv.size() && !chosen; ++i)
        if (argv[i].empty() || argv[i][0] != '-') chosen = &argv[i];
    if (!chosen || chosen->empty()) return std::nullopt;
    if (chosen->find("://") != std::string::npos) return std::nullopt;  // a link, for the deep-link plugin

    fs::path path;
    if (*chosen == ".") {
        if (base.is_absolute()) path = base;
    } else {
        path = fs::path(*chosen);
        if (path.is_relative()) path = base.is_absolute() ? base / path : fs::path();
    }
    if (path.empty()) return std::nullopt;

    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (!ec) path = canonical;
    if (!fs::is_directory(path, ec)) return std::nullopt;
    const std::string text = path.string();
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
    return text;
}

std::size_t remove_stale_shell_scripts(const fs::path& temp) {
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A pane's hook script, or the file that hands its marker nonce to the shell.
        if (!name.starts_with("korvel-shellint-") || !(name.ends_with(".ps1") || name.ends_with(".nonce"))) continue;
        // unlink() removes a link itself, never what it points to, and never a folder.
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

void on_window_event(shell::App& app, const shell::WindowEvent& event) {
    if (event.kind != shell::WindowEvent::Kind::Focused) return;
    std::fprintf(stderr, "[focus] window '%s' focused=%s\n", event.label.c_str(), event.focused ? "true" : "false");
    if (event.label == "main" && event.focused) app.emit(kWindowRefocusedEvent, nullptr);
}

void setup_hook(shell::App& app) {
    std::error_code ec;
    fs::create_directories(voice::models_dir(app.paths()), ec);
    remove_stale_shell_scripts(app.paths().temp());
    register_schemes(app);
    // The sign-in page's own window hands its answer over as a second launch would.
    app.set_link_receiver([&app](const std::string& link) {
        if (auto* links = deep_link::find(app)) links->take_arguments(app, {std::string(), link});
    });
    fs::path cwd = fs::current_path(ec);
    emit_folder(app, app.launch().argv, ec ? fs::path() : cwd);
}

void on_second_launch(shell::App& app, const std::vector<std::string>& argv, const std::string& cwd) {
    if (auto* links = deep_link::find(app)) links->take_arguments(app, argv);
    // Only the count: an argument may be a sign-in link that carries a token.
    std::fprintf(stderr, "[focus] single-instance: second launch (%zu args) — focusing existing window\n", argv.size());
    if (auto* window = app.window("main")) window->present();
    // Relative arguments mean the folder where the user started the second copy.
    emit_folder(app, argv, fs::path(cwd));
}

}  // namespace korvel::host
