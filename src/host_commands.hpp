#pragma once
// The four host commands: git, directory links and the task scheduler. Each answers a
// CommandOutput and reports every outcome inside it.

#include "korvel/shell/app.hpp"

namespace korvel::host {

// Where the four run: on the pool for blocking work, never on the main thread.
inline constexpr shell::Route kHostCommandRoute = shell::Route::Blocking;

// Takes `run_git`, `link_dir`, `unlink_dir` and `run_schtasks`; leaves any other call alone.
bool host_command_handler(shell::Invoke& call, shell::App& app);

}  // namespace korvel::host
