#pragma once
// The front end's built files, compressed into the binary at build time.

#include "korvel/shell/gobject_ptr.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

struct Asset {
    GBytesPtr bytes;
    std::string mime_type;
};

// Looks up "/index.html" and the like; "/" and paths without an extension that name no
// file fall back to "/index.html", so the page's own routes reload.
std::optional<Asset> find_asset(std::string_view path);

std::string mime_type_for(std::string_view path);

inline constexpr const char* kAssetResourceRoot = "/io/korvel/space/web";

}  // namespace korvel::shell
