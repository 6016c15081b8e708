/*
 * Serves the front end's files from the GResource data registered in the process, each with a MIME
 * type taken from its extension. Requests go through find_asset, which settles which path to look
 * up and when the index page stands in for it.
 */
#include "assets.hpp"

#include <gio/gio.h>

#include <array>
#include <utility>

namespace korvel::shell {

namespace {

std::optional<Asset> lookup(std::string_view path) {
    std::string key = std::string(kAssetResourceRoot) + std::string(path);
    // The caller owns the returned reference, so it goes straight into a GBytesPtr. No error is
    // asked for: null is enough to tell that nothing was found.
    GBytes* bytes = g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return std::nullopt;
    // Typed by the path looked up, so a route that falls back to the index page gets text/html.
    return Asset{GBytesPtr(bytes), mime_type_for(path)};
}

}  // namespace

std::string mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
        {".wav", "audio/wav"},
    }};
    // The match includes the dot and is case-sensitive: "a.mjs" does not match ".js", and "a.PNG"
    // gets the general type.
    for (const auto& [ext, type] : kTypes)
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return std::string(type);
    return "application/octet-stream";
}

std::optional<Asset> find_asset(std::string_view path) {
    if (path.empty() || path == "/") return lookup("/index.html");
    if (path.find("..") != std::string_view::npos) return std::nullopt;
    if (auto found = lookup(path)) return found;
    auto slash = path.rfind('/');
    // Dots count only from the last slash on: "/v1.2/settings" has no extension and gets the index
    // page, while a missing "/v1.2/app.js" gives nothing.
    bool has_extension = path.find('.', slash == std::string_view::npos ? 0 : slash) != std::string_view::npos;
    if (!has_extension) return lookup("/index.html");
    return std::nullopt;
}

}  // namespace korvel::shell
