#pragma once
// The application's configuration, generated from config/ at build time and compiled in.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace korvel::shell {

struct WindowConfig {
    std::string label;
    std::string url;  // path inside the embedded assets
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool decorations = true;
    bool resizable = true;
    bool visible = true;
    bool focus = true;
    bool shadow = true;
    bool drag_drop_enabled = true;
    // "#rrggbb": what the window shows before its page has painted at a first start; later
    // starts show the background the page last painted (empty: the toolkit's own).
    std::string background_color;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;  // empty in a build without an update key: updates are off
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::vector<WindowConfig> windows;
    std::string content_security_policy;
    std::string dev_url;  // empty in a release build, which serves the embedded assets
    std::vector<std::string> deep_link_schemes;
    UpdaterConfig updater;
    std::string cloud_origin;
};

// What one window may call. Plugin commands are written "NAME|COMMAND".
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    bool remote = false;  // never true here: remote content gets nothing
    std::set<std::string> allowed;
    std::set<std::string> denied;
};

// Glob patterns with "$HOME" and "$APPDATA" still in them; the file-system plugin
// resolves them against the folder resolver.
struct FsScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct ShellOpenScope {
    std::string pattern;             // ECMAScript regular expression, matched from the start
    std::vector<std::string> extra;  // exact addresses admitted besides
};

struct Context {
    AppConfig config;
    std::vector<Capability> capabilities;
    FsScope fs_scope;
    std::vector<std::string> opener_scope;  // globs such as "https://*"
    ShellOpenScope shell_open_scope;
};

// Defined in the generated source.
Context generate_context();

}  // namespace korvel::shell
