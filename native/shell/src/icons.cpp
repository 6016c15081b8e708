/*
 * Lists the square PNG icons among the program's resources, smallest first. A missing resource
 * folder gives an empty list, and an entry whose data cannot be looked up is left out.
 */
#include "korvel/shell/icons.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace korvel::shell {

std::vector<BundledIcon> bundled_icons() {
    std::vector<BundledIcon> icons;
    char** names = g_resources_enumerate_children(kIconResourceRoot, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!names) return icons;
    for (char** name = names; *name; ++name) {
        // "NxN.png" and nothing else.
        const int size = std::atoi(*name);
        // atoi reads only the leading digits, so the name is rebuilt and compared: "064x064.png"
        // gives 64, which rebuilds to "64x64.png" and is passed over.
        if (size <= 0 || std::string(*name) != std::to_string(size) + "x" + std::to_string(size) + ".png") continue;
        const std::string path = std::string(kIconResourceRoot) + "/" + *name;
        GBytesPtr bytes(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
        if (bytes) icons.push_back(BundledIcon{size, std::move(bytes)});
    }
    g_strfreev(names);
    std::sort(icons.begin(), icons.end(), [](const BundledIcon& a, const BundledIcon& b) { return a.size < b.size; });
    return icons;
}

}  // namespace korvel::shell
