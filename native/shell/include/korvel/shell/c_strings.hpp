#pragma once
// Strings headed for the system as C strings (paths, program names, arguments, environment
// entries), and the null-terminated pointer array that exec and spawn calls take.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

// The system reads such a string only up to its first NUL, so a string holding one is not
// the string the system acts on: "~/.ssh\0x" compares unlike "~/.ssh" but opens it.
inline bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Why `name` and `value` cannot make the environment entry "name=value" of a child, or
// nullopt when they can. A "=" in the name would make the entry set another variable.
inline std::optional<std::string> environment_entry_fault(std::string_view name, std::string_view value) {
    if (name.empty()) return "an environment variable name is empty";
    if (name.find('=') != std::string_view::npos)
        return "the environment variable name \"" + std::string(name) + "\" holds \"=\"";
    if (holds_nul(name)) return "an environment variable name holds a NUL character";
    if (holds_nul(value))
        return "the value of the environment variable \"" + std::string(name) + "\" holds a NUL character";
    return std::nullopt;
}

inline std::vector<char*> c_string_array(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace korvel::shell
