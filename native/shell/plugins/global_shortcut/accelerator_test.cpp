/*
 * Checks the shortcut parser through two tables, one of texts with the mask and keysym expected,
 * one of texts with a piece of the error expected. No X server is needed, since only constants
 * from the X headers are compared.
 */
#include "accelerator.hpp"

#include <gtest/gtest.h>
#include <optional>

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/X.h>
#include <X11/keysym.h>

using korvel::global_shortcut::Accelerator;
using korvel::global_shortcut::parse_accelerator;

// Covers aliases, mixed case, blanks around "+", a key without modifiers and all four modifiers at
// once.
TEST(Accelerator, ReadsModifiersAndTheKey) {
    const std::pair<const char*, Accelerator> cases[] = {
        {"CommandOrControl+Shift+Space", {ControlMask | ShiftMask, XK_space}},
        {"commandorcontrol + shift + SPACE", {ControlMask | ShiftMask, XK_space}},
        {"CmdOrCtrl+Alt+K", {ControlMask | Mod1Mask, XK_k}},
        {"Super+F12", {Mod4Mask, XK_F12}},
        {"Ctrl+Shift+Alt+Super+7", {ControlMask | ShiftMask | Mod1Mask | Mod4Mask, XK_7}},
        {"F1", {0, XK_F1}},
        {"Control+ArrowUp", {ControlMask, XK_Up}},
    };
    for (const auto& [text, expected] : cases) {
        auto got = parse_accelerator(text);
        // Stops the test before a failed result is dereferenced below.
        ASSERT_TRUE(got) << text << ": " << got.error().message;
        EXPECT_EQ(*got, expected) << text;
    }
}

TEST(Accelerator, RefusesWhatNamesNoSingleKnownKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "has an empty part"},
        {"Ctrl+", "has an empty part"},
        {"Ctrl++Space", "has an empty part"},
        {"Ctrl+Shift", "names no key"},
        {"Ctrl+Ctrl+Space", "names a modifier twice"},
        {"CommandOrControl+Control+Space", "names a modifier twice"},
        {"Ctrl+A+B", "names more than one key"},
        {"Space+Ctrl", "names more than one key"},
        {"RightControl", "has an unknown key \"rightcontrol\""},
        {"Ctrl+F25", "has an unknown key \"f25\""},
        {"Ctrl+Hyper+Space", "has an unknown key \"hyper\""},
    };
    for (const auto& [text, message] : cases) {
        auto got = parse_accelerator(text);
        ASSERT_FALSE(got) << text;
        // Searches for a piece of the message, because the full one begins with the quoted
        // shortcut.
        EXPECT_NE(got.error().message.find(message), std::string::npos) << text << ": " << got.error().message;
    }
}
