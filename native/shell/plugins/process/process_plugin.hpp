#pragma once
// The "process" plugin: `exit` ends the application with a code, `restart` starts the install's
// program afresh with the same arguments and ends this one.

#include "korvel/shell/plugin.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvel::process {

struct RestartTarget {
    std::filesystem::path program;  // the install's program: after an update, the new one
    // Run just before the new program starts, so that it finds nothing held that it needs
    // (the single-instance guard).
    std::function<void(shell::App&)> release;
};

// Starts `program` with `arguments` (argv[0] excluded) in a session of its own, so that it
// outlives this process; answers its process id.
shell::Result<int> start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

std::unique_ptr<shell::Plugin> make_process_plugin(RestartTarget target);

}  // namespace korvel::process
