#pragma once
// Turns bytes from a child process or the file system into text.

#include <string>
#include <string_view>

namespace korvel::shell {

// Decodes UTF-8, replacing each invalid sequence (its maximal valid prefix, or one byte) with
// U+FFFD, as the Unicode standard recommends.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace korvel::shell
