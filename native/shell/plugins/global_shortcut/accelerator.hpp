#pragma once
// The text of a shortcut, as the page names it ("CommandOrControl+Shift+Space"), read into the
// X11 modifier mask and key symbol that grab it. "CommandOrControl" is Control here.

#include "korvel/shell/result.hpp"

#include <string>
#include <string_view>

namespace korvel::global_shortcut {

struct Accelerator {
    unsigned int modifiers = 0;  // ShiftMask, ControlMask, Mod1Mask (Alt), Mod4Mask (Super)
    unsigned long keysym = 0;    // an X KeySym

    bool operator==(const Accelerator&) const = default;
};

// Modifiers first, the one key last, joined by "+"; letter case and blanks around the parts
// do not count. Answers what is wrong with the text when it names no key, an unknown part,
// a modifier twice or a second key.
shell::Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace korvel::global_shortcut
