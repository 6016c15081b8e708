#pragma once
// The null-terminated pointer array that exec and spawn calls take, over strings that must
// outlive it.

#include <string>
#include <vector>

namespace korvel::shell {

inline std::vector<char*> c_string_array(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace korvel::shell
