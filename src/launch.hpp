#pragma once
// The window-event listener, the setup hook and the second-launch callback.

#include "korvel/shell/app.hpp"

#include <string>
#include <vector>

namespace korvel::host {

void on_window_event(shell::App& app, const shell::WindowEvent& event);
void setup_hook(shell::App& app);
void on_second_launch(shell::App& app, const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace korvel::host
