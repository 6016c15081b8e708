#pragma once
// Matching of addresses and paths against the configured scopes.

#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

// A glob where "*" matches any run of characters (slashes included) and "?" one character.
bool glob_match(std::string_view pattern, std::string_view text);

bool url_in_scope(const std::vector<std::string>& patterns, std::string_view url);

}  // namespace korvel::shell
