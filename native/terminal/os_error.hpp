#pragma once
// The system's own wording for an errno value, as the page shows it.

#include <cstring>
#include <string>

namespace korvel::terminal {

inline std::string os_error_text(int err) {
    char buffer[256];
    // GNU strerror_r: returns a pointer to the text, which may or may not be `buffer`.
    const char* text = ::strerror_r(err, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(err) + ")";
}

}  // namespace korvel::terminal
