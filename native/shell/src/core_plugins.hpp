#pragma once
// The shell's own facilities that the page reaches as plugins: "app", "event", "path", "window".

#include "korvel/shell/plugin.hpp"

#include <memory>
#include <vector>

namespace korvel::shell {

std::vector<std::unique_ptr<Plugin>> make_core_plugins();

// The shell's own version, answered by "plugin:app|shell_version".
inline constexpr const char* kShellVersion = "0.1.0";

}  // namespace korvel::shell
