#pragma once
// The environment and program path of a terminal's child, worked out before the fork so
// the child itself only has to call execve.

#include "korvel/shell/result.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::terminal {

// "NAME=value" entries: the host's environment (built by shell::child_environment, whose rules
// hold here too) with TERM and COLORTERM set for a colour terminal and COLUMNS and LINES
// dropped (they would describe the host's own terminal, not this one), then `entries` on top
// in ascending key order, each replacing an entry of the same name in place.
shell::Result<std::vector<std::string>> terminal_environment(const char* const* host_environment,
                                                             const std::map<std::string, std::string>& entries);

// The value of `name` in "NAME=value" entries; nullopt when it is not set.
std::optional<std::string> variable_value(const std::vector<std::string>& environment, const std::string& name);

// The paths execve should try, in order, to start `file`: the file itself when it contains
// a "/", otherwise `file` in each folder of PATH from `environment` (an empty folder means
// the working folder, as for the shell). Without a PATH the usual system folders are used.
std::vector<std::string> program_candidates(const std::string& file, const std::vector<std::string>& environment);

}  // namespace korvel::terminal
