#pragma once
// The window-event listener, the setup hook and the second-launch callback.

#include "korvel/shell/app.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::host {

inline constexpr const char* kOpenFolderEvent = "korvel://open-folder";
inline constexpr const char* kWindowRefocusedEvent = "korvel://window-refocused";

void on_window_event(shell::App& app, const shell::WindowEvent& event);
void setup_hook(shell::App& app);
void on_second_launch(shell::App& app, const std::vector<std::string>& argv, const std::string& cwd);

// The folder that a start's arguments (the program path first) name, as an absolute canonical
// path: the first argument that is empty or does not begin with "-" is the only one looked
// at. A relative one, and ".", resolve against `base`, the working folder of the start that
// was given them; with no `base` they name nothing.
std::optional<std::string> folder_to_open(const std::vector<std::string>& argv, const std::filesystem::path& base);

// Deletes the shell-integration scripts that earlier runs left in `temp`. Returns how many.
std::size_t remove_stale_shell_scripts(const std::filesystem::path& temp);

}  // namespace korvel::host
