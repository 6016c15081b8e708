#pragma once
// The environment a child process starts with, as the "NAME=value" entries that exec and
// spawn take. Built before the child starts, so that a forked child only has to call exec.

#include "korvel/shell/result.hpp"

#include <string>
#include <utility>
#include <vector>

namespace korvel::shell {

struct EnvironmentChanges {
    std::vector<std::string> removed;  // names the child does not inherit
    // Set in this order; a later entry replaces an earlier one of the same name.
    std::vector<std::pair<std::string, std::string>> set;
};

// `base` (null-terminated, as `environ`; null for none) with `changes` made to it:
//  - a base entry without "=" names nothing and is dropped; a name the base holds twice keeps
//    its first value, the one getenv reads, so every child sees what the host sees;
//  - the removed names are dropped;
//  - each entry set replaces the entry of the same name where it stands, or is added at the
//    end. Names are case-sensitive.
// Fails, building nothing, when a name or value set cannot make an entry (see
// environment_entry_fault): the reason is that function's.
Result<std::vector<std::string>> child_environment(const char* const* base, const EnvironmentChanges& changes);

}  // namespace korvel::shell
