#pragma once
// The shell's own facilities that the page reaches as plugins: "app", "event", "path", "window"
// and "webview" (windows for web pages, see `PreviewWindowRequest`).
// The "app" plugin's page script gives the page the cloud service's origin of `config` as
// `window.__KORVEL_CLOUD_ORIGIN__`, before any of the page's own scripts run.

#include "korvel/shell/config.hpp"
#include "korvel/shell/plugin.hpp"

#include <memory>
#include <vector>

namespace korvel::shell {

std::vector<std::unique_ptr<Plugin>> make_core_plugins(const AppConfig& config);

// The shell's own version, answered by "plugin:app|shell_version".
inline constexpr const char* kShellVersion = "0.1.0";

}  // namespace korvel::shell
