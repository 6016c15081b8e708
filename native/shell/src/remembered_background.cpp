/*
 * Turns a CSS colour into #rrggbb and keeps one such colour in a small file. remember_background
 * reads the file first and writes only on a difference. read_remembered_background puts the stored
 * text back through opaque_hex_colour, so both sides agree on a single spelling.
 */
#include "remembered_background.hpp"

#include "korvel/shell/gobject_ptr.hpp"

#include <gdk/gdk.h>

#include <cmath>
#include <cstdio>

namespace korvel::shell {

std::optional<std::string> opaque_hex_colour(std::string_view css) {
    if (css.empty() || css.size() > 64) return std::nullopt;
    const std::string text(css);
    GdkRGBA rgba{};
    if (!gdk_rgba_parse(&rgba, text.c_str()) || rgba.alpha < 1.0) return std::nullopt;
    // Rounded, not cut off: 10 / 255 times 255 may land just under 10 and still has to give 0a.
    auto channel = [](double value) { return static_cast<unsigned>(std::lround(value * 255.0)); };
    char hex[8];
    std::snprintf(hex, sizeof(hex), "#%02x%02x%02x", channel(rgba.red), channel(rgba.green), channel(rgba.blue));
    return std::string(hex);
}

std::optional<std::string> read_remembered_background(const std::filesystem::path& file) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) return std::nullopt;
    // Frees the buffer on every return from here on; text only points into it.
    GCharPtr owned(contents);
    std::string_view text(contents, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    // Only what this module writes counts.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    auto colour = opaque_hex_colour(text);
    // The colour must come out as it went in: #0A0A0F parses but turns into #0a0a0f, so it is
    // refused.
    if (!colour || *colour != text) return std::nullopt;
    return colour;
}

Result<void> remember_background(const std::filesystem::path& file, const std::string& hex) {
    // A missing or damaged file gives nothing, which equals no colour, so it is written afresh.
    if (read_remembered_background(file) == hex) return {};
    std::error_code ec;
    // The error is not looked at here, because without the folder the write below fails with a
    // message of its own.
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::string text = hex + "\n";
    GError* error = nullptr;
    // Written beside the file and renamed over it, so a start never reads half of it.
    if (!g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error)) {
        GErrorPtr owned(error);
        return make_error("could not remember the window's background in " + file.string() + ": " +
                          (owned ? owned->message : "unknown error"));
    }
    return {};
}

}  // namespace korvel::shell
