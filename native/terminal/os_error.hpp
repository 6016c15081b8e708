#pragma once
// The system's own wording for an errno value, as the page shows it.

#include "korvel/shell/system_error.hpp"

#include <string>

namespace korvel::terminal {

inline std::string os_error_text(int err) {
    return shell::system_error_text(err) + " (os error " + std::to_string(err) + ")";
}

}  // namespace korvel::terminal
