#pragma once
// The background the application's page paints, remembered between starts: a window shows it
// from its first frame, before its page has loaded, instead of the toolkit's light grey.

#include "korvel/shell/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

// "#rrggbb" for an opaque CSS colour as the web engine reports a computed one ("rgb(10, 10,
// 15)", "rgba(10, 10, 15, 1)") or as it is written ("#0a0a0f"); nothing for a translucent or
// unreadable one, which would let the window's own colour show through.
std::optional<std::string> opaque_hex_colour(std::string_view css);

// The colour in `file`, or nothing when there is none or it is not a colour.
std::optional<std::string> read_remembered_background(const std::filesystem::path& file);

// Writes `hex` (as opaque_hex_colour gives it) to `file`, whole or not at all; a file that
// already holds it is left untouched.
Result<void> remember_background(const std::filesystem::path& file, const std::string& hex);

}  // namespace korvel::shell
