#pragma once
// How deeply a JSON text nests, found without recursion. Parsing a deep text is safe, but
// copying, comparing and writing a JSON value recurse once per level, so a value nested a
// hundred thousand levels deep overflows the stack wherever it is next touched. Such a text is
// refused before it becomes a value.

#include <cstddef>
#include <string_view>

namespace korvel::shell {

// Deeper than any argument the application has a use for, and far from the stack's limit.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Whether the arrays and objects of `text` nest more than `limit` levels (a bare value is
// level 0, "[]" level 1). Brackets inside strings do not count. Stops reading at the first
// level past the limit.
bool json_nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace korvel::shell
