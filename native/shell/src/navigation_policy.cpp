/*
 * Decides from an address alone what a window or frame may load, and writes the content rules that
 * hold the top frame to the application's origin. A navigation is judged by origin first, then by
 * scheme, and is refused when neither admits it. The scheme is read by hand, so that verdict needs
 * no address that parses in full. The functions keep no state.
 */
#include "navigation_policy.hpp"

#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/invoke.hpp"

#include <glib.h>

#include <string>

namespace korvel::shell {

namespace {

GUriPtr parse(std::string_view text) {
    std::string copy(text);
    // Normalising drops a scheme's default port, so "http://h:80" and "http://h" compare equal.
    return GUriPtr(g_uri_parse(copy.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr));
}

std::string scheme_of(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        // A character no scheme can hold gives an empty scheme, which is on none of the callers'
        // lists, so the address is refused.
        if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        scheme += g_ascii_tolower(c);
    }
    return scheme;
}

// At most 200 bytes of `url`, with its control characters written as "?": a page's address
// goes into a line of the log.
std::string quoted_address(std::string_view url) {
    std::string shown = "\"";
    // Read as unsigned, or bytes from 0x80 up could be negative and be replaced like control
    // characters.
    for (unsigned char c : url.substr(0, 200)) shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    return shown + (url.size() > 200 ? "...\"" : "\"");
}

}  // namespace

bool same_origin(std::string_view url, std::string_view origin) {
    auto a = parse(url);
    auto b = parse(origin);
    if (!a || !b) return false;
    const char* host_a = g_uri_get_host(a.get());
    const char* host_b = g_uri_get_host(b.get());
    return g_strcmp0(g_uri_get_scheme(a.get()), g_uri_get_scheme(b.get())) == 0 && host_a && host_b && *host_a &&
           g_ascii_strcasecmp(host_a, host_b) == 0 && g_uri_get_port(a.get()) == g_uri_get_port(b.get());
}

Navigation decide_navigation(std::string_view url, std::string_view app_origin) {
    // Comes before the scheme rule, which does not list the asset scheme and would refuse the
    // application's own page.
    if (same_origin(url, app_origin)) return Navigation::Proceed;
    return decide_preview_navigation(url);
}

Navigation decide_preview_navigation(std::string_view url) {
    const std::string scheme = scheme_of(url);
    if (scheme == "http" || scheme == "https" || scheme == "data" || scheme == "blob") return Navigation::Proceed;
    if (scheme == "mailto" || scheme == "tel") return Navigation::HandOutside;
    return Navigation::Refuse;
}

std::string download_refusal(std::string_view url) {
    return "refused to save the download of " + quoted_address(url) +
           ": the application saves no file that a web page sends, and nothing was written";
}

std::optional<std::string> refusal_to_preview(std::string_view url) {
    const std::string refused = "refused to show \"" + std::string(url.substr(0, 200)) +
                                (url.size() > 200 ? "..." : "") + "\" in a preview window: ";
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return refused + "an address holds no blank or control character";
    const std::string scheme = scheme_of(url);
    if (scheme != "http" && scheme != "https") return refused + "it shows only http and https addresses";
    std::string copy(url);
    GUriPtr parsed(g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!parsed) return refused + "not a valid address";
    const char* host = g_uri_get_host(parsed.get());
    if (!host || !*host) return refused + "a web address names a host";
    return std::nullopt;
}

std::string top_frame_rules(std::string_view app_origin) {
    // The rules' patterns are regular expressions: the origin is matched literally.
    std::string pattern = "^";
    for (char c : app_origin) {
        if (std::string_view(".*+?^$()[]{}|\\").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    pattern += '/';
    const Json top_document{{"resource-type", {"document"}}, {"load-context", {"top-frame"}}};
    Json block = top_document;
    block["url-filter"] = ".*";
    Json app = top_document;
    app["url-filter"] = pattern;
    // Order matters: the first rule blocks each top-frame document, and the second lifts that
    // block for addresses under the origin. The other way round, the block would come last and
    // stop the application's page too.
    return Json::array({{{"trigger", block}, {"action", {{"type", "block"}}}},
                        {{"trigger", app}, {"action", {{"type", "ignore-previous-rules"}}}}})
        .dump();
}

}  // namespace korvel::shell
