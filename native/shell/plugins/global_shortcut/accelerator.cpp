/*
 * Turns shortcut text into a modifier mask and a keysym by table lookup, without needing a
 * display. The text is cut at every "+", and each part is trimmed and lowercased, then tried as a
 * modifier and after that as a key. Reading stops at the first problem, with an error that quotes
 * the whole text as it was given.
 */
#include "accelerator.hpp"

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>

namespace korvel::global_shortcut {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// the bytes of non-ASCII text can be.
std::string lowered(std::string_view text) {
    std::string out;
    for (char c : text) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Expects an already lowercased part. Several names share one mask, so a repeated modifier has to
// be detected by mask and not by name.
std::optional<unsigned int> modifier_of(const std::string& part) {
    static const std::pair<const char*, unsigned int> names[] = {
        {"commandorcontrol", ControlMask},
        {"cmdorctrl", ControlMask},
        {"control", ControlMask},
        {"ctrl", ControlMask},
        {"shift", ShiftMask},
        {"alt", Mod1Mask},
        {"option", Mod1Mask},
        {"super", Mod4Mask},
        {"meta", Mod4Mask},
        {"command", Mod4Mask},
        {"cmd", Mod4Mask},
    };
    for (const auto& [name, mask] : names)
        if (part == name) return mask;
    return std::nullopt;
}

std::optional<unsigned long> key_of(const std::string& part) {
    if (part.size() == 1) {
        const char c = part[0];
        // Letter and digit keysyms are contiguous, so an offset is enough: "k" is 10 past "a" and
        // gives XK_a + 10, which is XK_k.
        if (c >= 'a' && c <= 'z') return XK_a + static_cast<unsigned long>(c - 'a');
        if (c >= '0' && c <= '9') return XK_0 + static_cast<unsigned long>(c - '0');
    }
    // At most two digits get through, so std::stoi can neither throw nor overflow. "f12" gives
    // XK_F1 + 11, while "f0" and "f25" are refused by the range check. A lone "f" was already
    // answered as a letter.
    if (part.size() >= 2 && part.size() <= 3 && part[0] == 'f' &&
        std::all_of(part.begin() + 1, part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        const int n = std::stoi(part.substr(1));
        if (n >= 1 && n <= 24) return XK_F1 + static_cast<unsigned long>(n - 1);
        return std::nullopt;
    }
    static const std::pair<const char*, unsigned long> names[] = {
        {"space", XK_space},
        {"enter", XK_Return},
        {"return", XK_Return},
        {"tab", XK_Tab},
        {"escape", XK_Escape},
        {"esc", XK_Escape},
        {"backspace", XK_BackSpace},
        {"delete", XK_Delete},
        {"insert", XK_Insert},
        {"home", XK_Home},
        {"end", XK_End},
        {"pageup", XK_Page_Up},
        {"pagedown", XK_Page_Down},
        {"up", XK_Up},
        {"down", XK_Down},
        {"left", XK_Left},
        {"right", XK_Right},
        {"arrowup", XK_Up},
        {"arrowdown", XK_Down},
        {"arrowleft", XK_Left},
        {"arrowright", XK_Right},
        {"minus", XK_minus},
        {"-", XK_minus},
        {"equal", XK_equal},
        {"=", XK_equal},
        {"comma", XK_comma},
        {",", XK_comma},
        {"period", XK_period},
        {".", XK_period},
        {"slash", XK_slash},
        {"/", XK_slash},
        {"semicolon", XK_semicolon},
        {";", XK_semicolon},
        {"backquote", XK_grave},
        {"`", XK_grave},
    };
    for (const auto& [name, keysym] : names)
        if (part == name) return keysym;
    return std::nullopt;
}

}  // namespace

shell::Result<Accelerator> parse_accelerator(std::string_view text) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    Accelerator accelerator;
    bool have_key = false;
    std::string_view rest = text;
    while (true) {
        const auto plus = rest.find('+');
        // Without a further "+", find gives npos and substr takes all that remains. After a
        // trailing "+", as in "Ctrl+", the remainder is empty and the next round refuses it.
        const std::string part = lowered(trimmed(rest.substr(0, plus)));
        if (part.empty()) return shell::make_error("The shortcut " + quoted + " has an empty part");
        // Checked before the part is looked up, so whatever follows the key is refused, even a
        // modifier: "Space+Ctrl" ends here. This is what keeps the key last.
        if (have_key) return shell::make_error("The shortcut " + quoted + " names more than one key");
        if (const auto mask = modifier_of(part)) {
            if (accelerator.modifiers & *mask)
                return shell::make_error("The shortcut " + quoted + " names a modifier twice");
            accelerator.modifiers |= *mask;
        } else if (const auto keysym = key_of(part)) {
            accelerator.keysym = *keysym;
            have_key = true;
        } else {
            return shell::make_error("The shortcut " + quoted + " has an unknown key \"" + part + "\"");
        }
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    // Reached with modifiers alone, as in "Ctrl+Shift".
    if (!have_key) return shell::make_error("The shortcut " + quoted + " names no key");
    return accelerator;
}

}  // namespace korvel::global_shortcut
