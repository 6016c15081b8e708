#pragma once
// The host's own commands: the four host commands and the eight voice commands.

#include "korvel/shell/app.hpp"

#include <array>
#include <string_view>

namespace korvel::host {

// Matches the twelve names exactly and case-sensitively; any other call is left for the
// shell to answer "Command {} not found".
bool invoke_handler(shell::Invoke& call, shell::App& app);

inline constexpr std::array<std::string_view, 12> kHostCommandNames{
    "run_git",       "link_dir",        "unlink_dir",     "run_schtasks",   "model_path",  "list_local_models",
    "current_level", "start_recording", "stop_recording", "download_model", "inject_text", "transcribe_samples"};

}  // namespace korvel::host
