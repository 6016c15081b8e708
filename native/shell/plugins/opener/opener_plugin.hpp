#pragma once
// The opener plugin "opener" and the shell plugin "shell": hand addresses and files to the
// desktop.
//
//   open_url            {url}                   -> null
//       in the desktop's default handler of the address's scheme (a browser, a mail program),
//       when the opener scope admits it (see `refusal_to_open`); any other address is
//       refused with a message saying why, and nothing is started.
//   reveal_item_in_dir  {paths: [text]} or {path} -> null
//       shows the files or folders selected in the file manager; each must exist and lie
//       inside the file-system scope.
//
// Both answer once the handler has been started (or could not be), not when it finishes.
//
// Its page script opens, through open_url, a clicked link whose target is a new window or that
// was clicked with Ctrl or Shift held, when the address is a web, mail or telephone one and no
// earlier handler of the page took the click.

#include "korvel/shell/plugin.hpp"

#include <memory>

namespace korvel::opener {

std::unique_ptr<shell::Plugin> make_opener_plugin();

// The shell plugin "shell":
//   open  {path, with?}  -> null
//       hands an address admitted by the shell-open scope (see `refusal_to_shell_open`) to the
//       desktop's default handler of its scheme; any other address is refused and nothing is
//       started. `with` (a program to open it in) is refused: only the default handler is used.
// Its page script opens, through open, a clicked link whose target is a new window, when the
// address is a web, mail or telephone one and no earlier handler of the page took the click.
std::unique_ptr<shell::Plugin> make_shell_plugin();

}  // namespace korvel::opener
