#pragma once
// Which keys paste into a window, by the program it belongs to. Most Linux terminals paste the
// clipboard with Ctrl+Shift+V and give Ctrl+V to the program inside ("literal next" in a shell);
// the X terminals of old paste the primary selection with Shift+Insert and bind neither.

#include <string_view>

namespace korvel::voice {

enum class PasteKeys {
    ControlV,       // the clipboard, in every toolkit's text field
    ControlShiftV,  // the clipboard, in a terminal
    ShiftInsert,    // the primary selection, in xterm and rxvt
};

// By the window's WM_CLASS: its instance name and its class name, compared without case.
PasteKeys paste_keys_for(std::string_view instance, std::string_view class_name);

}  // namespace korvel::voice
