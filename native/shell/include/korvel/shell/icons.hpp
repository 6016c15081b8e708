#pragma once
// The application's icon, built into the program in several sizes as PNG files ("32x32.png"
// and so on under kIconResourceRoot).

#include "korvel/shell/gobject_ptr.hpp"

#include <vector>

namespace korvel::shell {

inline constexpr const char* kIconResourceRoot = "/io/korvel/space/icons";

struct BundledIcon {
    int size = 0;  // width and height in pixels
    GBytesPtr png;
};

// Every size built into the program, smallest first; none in a program built without them.
std::vector<BundledIcon> bundled_icons();

}  // namespace korvel::shell
