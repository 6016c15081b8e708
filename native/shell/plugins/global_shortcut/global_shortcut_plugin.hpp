#pragma once
// The global-shortcut plugin "global-shortcut": key combinations that reach this application
// whichever window has the keyboard focus.
//
//   register       {shortcut}  -> null once grabbed; rejected for a text that names no
//                                 combination, one registered already, or one another
//                                 application holds
//   unregister     {shortcut}  -> null (also when it was not registered)
//   is_registered  {shortcut}  -> whether this page registered it
//
// Each press and release of a registered combination is announced as kShortcutEvent with
// {"shortcut": the text as registered, "state": "Pressed" or "Released"}; holding it gives one
// of each. A page that goes away leaves nothing grabbed.

#include "korvel/shell/plugin.hpp"

#include <memory>

namespace korvel::global_shortcut {

inline constexpr const char* kShortcutEvent = "korvel://global-shortcut";

std::unique_ptr<shell::Plugin> make_global_shortcut_plugin();

}  // namespace korvel::global_shortcut
