/*
 * Chooses the paste shortcut for a window by looking its two names up in fixed lists of terminals.
 * Both names are lowered first, then compared whole with the xterm-like list, then with the
 * Ctrl+Shift+V list; a window in neither gets Ctrl+V.
 */
#include "paste_keys.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace korvel::voice {

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Terminals that paste the clipboard with Ctrl+Shift+V, by instance or class name.
constexpr std::array kControlShiftV = {
    "gnome-terminal",
    "gnome-terminal-server",
    "org.gnome.terminal",
    "kgx",
    "org.gnome.console",
    "ptyxis",
    "org.gnome.ptyxis",
    "konsole",
    "yakuake",
    "xfce4-terminal",
    "mate-terminal",
    "lxterminal",
    "qterminal",
    "terminator",
    "tilix",
    "com.gexperts.tilix",
    "guake",
    "tilda",
    "sakura",
    "terminology",
    "alacritty",
    "kitty",
    "wezterm",
    "org.wezfurlong.wezterm",
    "foot",
    "st",
    "st-256color",
    "roxterm",
    "deepin-terminal",
    "io.elementary.terminal",
    "termite",
    "cool-retro-term",
    "x-terminal-emulator",
};

// Terminals with no clipboard paste of their own that paste the primary selection with Shift+Insert.
constexpr std::array kShiftInsert = {"xterm", "uxterm", "urxvt", "rxvt", "rxvt-unicode", "aterm", "eterm"};

// The listed names must be in lower case, since the arguments come lowered and the comparison is
// exact. One matching name of the two is enough.
template <std::size_t N>
bool listed(const std::array<const char*, N>& names, const std::string& instance, const std::string& class_name) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return name == instance || name == class_name; });
}

}  // namespace

PasteKeys paste_keys_for(std::string_view instance, std::string_view class_name) {
    const std::string a = lower(instance), b = lower(class_name);
    // This list wins when the two names point to different lists: instance "xterm" with class
    // "kitty" gives ShiftInsert.
    if (listed(kShiftInsert, a, b)) return PasteKeys::ShiftInsert;
    if (listed(kControlShiftV, a, b)) return PasteKeys::ControlShiftV;
    return PasteKeys::ControlV;
}

}  // namespace korvel::voice
