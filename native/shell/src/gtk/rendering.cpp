/*
 * Finds out whether this machine draws with a GPU and holds the means to adapt the engine and the
 * page to the answer. A missing render node counts for both painting and compositing, whereas
 * LIBGL_ALWAYS_SOFTWARE is looked at for compositing only.
 */
#include "rendering.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace korvel::shell {

namespace {

bool has_gpu_render_node() {
    std::error_code ec;
    // With the error code, a missing /dev/dri gives an empty loop instead of an exception, and so
    // false. An entry like renderD128 counts, card0 does not.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (std::string_view(entry.path().filename().c_str()).starts_with("renderD")) return true;
    }
    return false;
}

}  // namespace

bool composites_in_software() {
    const char* software_gl = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty and "0" mean no; any other value, even "false", means yes.
    if (software_gl && *software_gl && std::strcmp(software_gl, "0") != 0) return true;
    return !has_gpu_render_node();
}

void composite_only_what_changed(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        // An engine without the feature composites the whole window, as before.
        if (std::strcmp(webkit_feature_get_identifier(feature), "UseDamagingInformationForCompositing") == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

std::string software_compositing_script(bool software) {
    return std::string("Object.defineProperty(window, \"__KORVEL_SOFTWARE_COMPOSITING__\", {value: ") +
           (software ? "true" : "false") + ", enumerable: false, configurable: false, writable: false});";
}

void choose_rendering_for_this_machine() {
    // Being set is enough: an empty value or "0" is kept too.
    if (std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING")) return;
    if (!has_gpu_render_node()) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

}  // namespace korvel::shell
