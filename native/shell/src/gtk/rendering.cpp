#include "rendering.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace korvel::shell {

namespace {

bool has_gpu_render_node() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (std::string_view(entry.path().filename().c_str()).starts_with("renderD")) return true;
    }
    return false;
}

}  // namespace

void choose_rendering_for_this_machine() {
    if (std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING")) return;
    if (!has_gpu_render_node()) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

}  // namespace korvel::shell
