#pragma once
// The system's own wording for an errno value ("No such file or directory"). Safe on any
// thread, unlike std::strerror, whose text another thread's call may overwrite.

#include <string.h>

#include <string>

namespace korvel::shell {

namespace detail {

// GNU strerror_r answers the text, in `buffer` or in a static string; the POSIX one fills
// `buffer` and answers 0.
inline const char* strerror_r_text(const char* text, const char*) { return text; }
inline const char* strerror_r_text(int status, const char* buffer) { return status == 0 ? buffer : nullptr; }

}  // namespace detail

inline std::string system_error_text(int error) {
    char buffer[256] = {};
    const char* text = detail::strerror_r_text(::strerror_r(error, buffer, sizeof buffer), buffer);
    if (!text || !*text) return "Unknown error " + std::to_string(error);
    return text;
}

}  // namespace korvel::shell
