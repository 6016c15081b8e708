#pragma once
// The environment and program path of a terminal's child, worked out before the fork so
// the child itself only has to call execve.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::terminal {

// "NAME=value" entries: the host's environment with TERM and COLORTERM set for a colour
// terminal and COLUMNS and LINES dropped (they would describe the host's own terminal, not
// this one), then `entries` on top in ascending key order. Names are case-sensitive; a later
// entry replaces an earlier one of the same name in place.
std::vector<std::string> child_environment(const char* const* host_environment,
                                           const std::map<std::string, std::string>& entries);

// The value of `name` in "NAME=value" entries; nullopt when it is not set.
std::optional<std::string> variable_value(const std::vector<std::string>& environment, const std::string& name);

// The paths execve should try, in order, to start `file`: the file itself when it contains
// a "/", otherwise `file` in each folder of PATH from `environment` (an empty folder means
// the working folder, as for the shell). Without a PATH the usual system folders are used.
std::vector<std::string> program_candidates(const std::string& file, const std::vector<std::string>& environment);

}  // namespace korvel::terminal
