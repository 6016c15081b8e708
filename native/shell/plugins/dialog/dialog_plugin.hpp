#pragma once
// Native message boxes and file pickers over the calling window. Every dialog is shown
// without a nested main loop, so the page and the other commands keep running while it is
// open, and the call answers when the user does.
//
//   message {message, title?, kind?: "info"|"warning"|"error", buttons?: "ok"|"okCancel"|"yesNo",
//            okLabel?, cancelLabel?}                 -> true for OK/Yes, false otherwise
//   open    {title?, defaultPath?, directory?, multiple?, filters?: [{name, extensions[]}]}
//                                                    -> a path, a list of paths, or null
//   save    {title?, defaultPath?, filters?}         -> a path or null
//
// Its page script makes alert() show a native message box and confirm() return a promise of
// the user's answer.

#include "korvel/shell/plugin.hpp"

#include <memory>

namespace korvel::shell {

std::unique_ptr<Plugin> make_dialog_plugin();

}  // namespace korvel::shell
