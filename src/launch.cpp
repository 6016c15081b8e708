#include "launch.hpp"

namespace korvel::host {

void on_window_event(shell::App&, const shell::WindowEvent&) {}

void setup_hook(shell::App&) {}

void on_second_launch(shell::App&, const std::vector<std::string>&, const std::string&) {}

}  // namespace korvel::host
