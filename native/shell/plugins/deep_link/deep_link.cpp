/*
 * Turns a program argument that is a link of a configured scheme into stored state and an event.
 * Start-up passes the launch arguments to take_arguments, and the page learns the link from the
 * event or by calling get_current, both as the same JSON list.
 */
#include "deep_link.hpp"

#include "korvel/shell/gobject_ptr.hpp"

#include <glib.h>

#include <algorithm>

namespace korvel::deep_link {

using shell::Json;
using shell::Result;

bool is_link_of(const std::string& arg, const std::vector<std::string>& schemes) {
    // A text without a scheme, such as "/tmp" or "", fails to parse, so the scheme read below is
    // never null.
    shell::GUriPtr uri(g_uri_parse(arg.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri) return false;
    std::string scheme = g_uri_get_scheme(uri.get());
    return std::any_of(schemes.begin(), schemes.end(),
                       [&](const std::string& s) { return g_ascii_strcasecmp(s.c_str(), scheme.c_str()) == 0; });
}

DeepLinkPlugin::DeepLinkPlugin() {
    command("get_current", shell::Route::Inline, [this](const shell::ArgReader&, shell::App&) -> Result<Json> {
        if (!current_) return Json(nullptr);
        return Json(*current_);
    });
}

Result<void> DeepLinkPlugin::initialize(shell::App& app) {
    take_arguments(app, app.launch().argv);
    return {};
}

bool DeepLinkPlugin::take_arguments(shell::App& app, const std::vector<std::string>& argv) {
    // A refused list leaves the earlier link in place.
    if (argv.size() != 2 || !is_link_of(argv[1], app.config().deep_link_schemes)) return false;
    // Stored before the event goes out, so a page that reacts by calling get_current already finds
    // this link.
    current_ = std::vector<std::string>{argv[1]};
    app.emit(kLinkEvent, Json(*current_));
    return true;
}

DeepLinkPlugin* find(shell::App& app) { return dynamic_cast<DeepLinkPlugin*>(app.plugin("deep-link")); }

}  // namespace korvel::deep_link
