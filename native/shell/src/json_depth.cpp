/*
 * Measures nesting in one pass without parsing: square and curly brackets share one counter, and
 * those inside strings are skipped. The scan stops at the first bracket past the limit.
 */
#include "korvel/shell/json_depth.hpp"

namespace korvel::shell {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                // With limit 2, "[[1]]" passes, while "[[[" returns true at its third bracket.
                if (++depth > limit) return true;
                break;
            case ']':
            case '}':
                // An unbalanced text is the parser's to refuse; it never counts as deep.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return false;
}

}  // namespace korvel::shell
