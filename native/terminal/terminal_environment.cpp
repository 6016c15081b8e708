#include "terminal_environment.hpp"

#include <algorithm>
#include <string_view>

namespace korvel::terminal {

namespace {

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

void set_variable(std::vector<std::string>& environment, const std::string& name, const std::string& value) {
    std::string entry = name + "=" + value;
    auto it = std::find_if(environment.begin(), environment.end(),
                           [&](const std::string& e) { return name_of(e) == name; });
    if (it != environment.end()) *it = std::move(entry);
    else environment.push_back(std::move(entry));
}

void remove_variable(std::vector<std::string>& environment, std::string_view name) {
    std::erase_if(environment, [&](const std::string& e) { return name_of(e) == name; });
}

}  // namespace

std::vector<std::string> child_environment(const char* const* host_environment,
                                           const std::map<std::string, std::string>& entries) {
    std::vector<std::string> environment;
    for (auto p = host_environment; p && *p; ++p) {
        std::string entry(*p);
        // An entry without "=" cannot be passed on meaningfully; a repeated name keeps its first value,
        // as getenv would read it.
        if (entry.find('=') == std::string::npos) continue;
        auto name = name_of(entry);
        if (std::any_of(environment.begin(), environment.end(), [&](const std::string& e) { return name_of(e) == name; }))
            continue;
        environment.push_back(std::move(entry));
    }
    remove_variable(environment, "COLUMNS");
    remove_variable(environment, "LINES");
    set_variable(environment, "TERM", "xterm-256color");
    set_variable(environment, "COLORTERM", "truecolor");
    for (const auto& [name, value] : entries) set_variable(environment, name, value);
    return environment;
}

std::optional<std::string> variable_value(const std::vector<std::string>& environment, const std::string& name) {
    for (const auto& entry : environment)
        if (name_of(entry) == name) return entry.substr(name.size() + 1);
    return std::nullopt;
}

std::vector<std::string> program_candidates(const std::string& file, const std::vector<std::string>& environment) {
    if (file.empty()) return {file};
    if (file.find('/') != std::string::npos) return {file};
    const std::string path = variable_value(environment, "PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::vector<std::string> candidates;
    std::string_view rest = path;
    for (;;) {
        auto colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        if (folder.empty()) candidates.push_back(file);  // relative: resolved in the child's working folder
        else candidates.push_back(std::string(folder) + (folder.ends_with('/') ? "" : "/") + file);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return candidates;
}

}  // namespace korvel::terminal
