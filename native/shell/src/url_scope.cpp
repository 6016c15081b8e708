/*
 * Matches addresses against glob patterns, byte by byte and with case counted. The pattern has to
 * cover the whole text, and an empty list of patterns admits nothing.
 */
#include "korvel/shell/url_scope.hpp"

namespace korvel::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // Going back to the last recorded star is enough: it takes one more character, and
            // matching goes on right after it.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool url_in_scope(const std::vector<std::string>& patterns, std::string_view url) {
    for (const auto& pattern : patterns)
        if (glob_match(pattern, url)) return true;
    return false;
}

}  // namespace korvel::shell
