/*
 * Builds a child's environment as "NAME=value" strings from a null-terminated base and a set of
 * changes. The changes are checked first, then the base is copied without the removed names, and
 * last the set values replace entries or are added at the end.
 */
#include "korvel/shell/child_environment.hpp"

#include "korvel/shell/c_strings.hpp"

#include <algorithm>
#include <string_view>

namespace korvel::shell {

namespace {

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool holds_name(const std::vector<std::string>& environment, std::string_view name) {
    return std::any_of(environment.begin(), environment.end(),
                       [&](const std::string& entry) { return name_of(entry) == name; });
}

}  // namespace

Result<std::vector<std::string>> child_environment(const char* const* base, const EnvironmentChanges& changes) {
    for (const auto& [name, value] : changes.set)
        if (auto fault = environment_entry_fault(name, value)) return make_error(*fault);

    std::vector<std::string> environment;
    // A null base counts as an empty one.
    for (auto p = base; p && *p; ++p) {
        std::string_view entry(*p);
        if (entry.find('=') == std::string_view::npos) continue;
        auto name = name_of(entry);
        // The first copy of a repeated name wins.
        if (holds_name(environment, name)) continue;
        if (std::find(changes.removed.begin(), changes.removed.end(), name) != changes.removed.end()) continue;
        environment.emplace_back(entry);
    }
    for (const auto& [name, value] : changes.set) {
        std::string entry = name + "=" + value;
        // The search also finds entries added by earlier rounds of this loop, so setting K twice
        // leaves one K, with the later value in the first one's place.
        auto it = std::find_if(environment.begin(), environment.end(),
                               [&](const std::string& e) { return name_of(e) == name; });
        if (it != environment.end()) *it = std::move(entry);
        else environment.push_back(std::move(entry));
    }
    return environment;
}

}  // namespace korvel::shell
