#include "paste_keys.hpp"

#include <gtest/gtest.h>

namespace korvel::voice {
namespace {

TEST(PasteKeys, TerminalsGetTheirOwnPasteKeys) {
    struct Case {
        const char* instance;
        const char* class_name;
        PasteKeys keys;
    } cases[] = {
        {"gnome-terminal-server", "Gnome-terminal", PasteKeys::ControlShiftV},
        {"konsole", "konsole", PasteKeys::ControlShiftV},
        {"Alacritty", "Alacritty", PasteKeys::ControlShiftV},
        {"kitty", "kitty", PasteKeys::ControlShiftV},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", PasteKeys::ControlShiftV},
        {"st-256color", "St", PasteKeys::ControlShiftV},
        {"xterm", "XTerm", PasteKeys::ShiftInsert},
        {"urxvt", "URxvt", PasteKeys::ShiftInsert},
        // Everything else is a text field of a toolkit, a browser, an editor.
        {"gedit", "Gedit", PasteKeys::ControlV},
        {"Navigator", "firefox", PasteKeys::ControlV},
        {"code", "Code", PasteKeys::ControlV},
        {"korvel", "KorvelSpace", PasteKeys::ControlV},
        {"", "", PasteKeys::ControlV},
        // A name that merely holds a terminal's name is not that terminal.
        {"stterminalx", "xtermish", PasteKeys::ControlV},
    };
    for (const auto& c : cases) EXPECT_EQ(paste_keys_for(c.instance, c.class_name), c.keys) << c.instance;
}

}  // namespace
}  // namespace korvel::voice
