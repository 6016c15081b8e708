/*
 * Prepares, as plain values, the strings that spawn_pty hands to its child. The environment is
 * merged first and the program is then looked up in that merged result, so a PATH given in the
 * request decides where the program is searched for.
 */
#include "terminal_environment.hpp"

#include "korvel/shell/child_environment.hpp"

#include <string_view>

namespace korvel::terminal {

namespace {

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

shell::Result<std::vector<std::string>> terminal_environment(const char* const* host_environment,
                                                             const std::map<std::string, std::string>& entries) {
    shell::EnvironmentChanges changes{{"COLUMNS", "LINES"}, {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}};
    // Appended after the two defaults, so a TERM from the request comes later in the list than
    // xterm-256color.
    changes.set.insert(changes.set.end(), entries.begin(), entries.end());
    return shell::child_environment(host_environment, changes);
}

std::optional<std::string> variable_value(const std::vector<std::string>& environment, const std::string& name) {
    // The first entry with exactly this name wins.
    for (const auto& entry : environment)
        if (name_of(entry) == name) return entry.substr(name.size() + 1);
    return std::nullopt;
}

std::vector<std::string> program_candidates(const std::string& file, const std::vector<std::string>& environment) {
    // Joined to the folders, an empty name would give the folders themselves, such as "/usr/bin/".
    if (file.empty()) return {file};
    if (file.find('/') != std::string::npos) return {file};
    // The fallback is for a missing PATH only; "PATH=" counts as one empty folder and gives just
    // the bare file name.
    const std::string path = variable_value(environment, "PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::vector<std::string> candidates;
    std::string_view rest = path;
    for (;;) {
        auto colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        if (folder.empty()) candidates.push_back(file);  // relative: resolved in the child's working folder
        else candidates.push_back(std::string(folder) + (folder.ends_with('/') ? "" : "/") + file);
        // Tested after the push, so the part behind the last colon counts too: "/bin:" gives
        // "/bin/tool", then "tool".
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return candidates;
}

}  // namespace korvel::terminal
