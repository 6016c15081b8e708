#pragma once
// Handing addresses to the desktop: the default program for an address's scheme (a browser,
// a mail program) or for what a file holds (a file manager for a folder).

#include "korvel/shell/config.hpp"
#include "korvel/shell/result.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

// Why `url` may not leave the application through the opener, or nothing when it may. It
// must match one of the scope's globs exactly as written, hold no blank or control character,
// parse as an address, and a web address must name a host.
std::optional<std::string> refusal_to_open(const std::vector<std::string>& scope, std::string_view url);

// The same for the shell plugin's open: `url` must match the scope's regular expression from
// its start, or be one of its exact addresses, and pass the same checks of its form.
std::optional<std::string> refusal_to_shell_open(const ShellOpenScope& scope, std::string_view url);

// Starts the desktop's default handler of `uri` without waiting for it to finish; `done`
// hears on the main thread whether it could be started. Main thread only. Nothing here
// checks a scope: callers decide what may be opened first.
void launch_default_handler(const std::string& uri, std::function<void(Result<void>)> done);

// Hands `uri` to the desktop's default handler when the opener scope admits it, for the
// engine's own requests (a page's new window, a link it may not follow), which nobody answers:
// a refusal or a failure is one line on standard error. Main thread only.
void open_outside(const std::vector<std::string>& opener_scope, const char* uri);

}  // namespace korvel::shell
