/*
 * Decides whether an address may be handed to the desktop and starts the desktop's handler for it.
 * The two refusal functions return a reason, or nothing when the address may be opened: they look
 * for blanks and control characters, then at the scope, then at the form. launch_default_handler
 * makes no such check itself, so its callers have to ask first, as open_outside does.
 */
#include "korvel/shell/system_handler.hpp"

#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/main_thread.hpp"
#include "korvel/shell/url_scope.hpp"

#include <gio/gio.h>

#include <cstdio>

#include <memory>
#include <regex>

namespace korvel::shell {

namespace {

// Long addresses are cut in messages; the page has the whole one.
std::string shown(std::string_view url) {
    constexpr std::size_t kLongest = 200;
    if (url.size() <= kLongest) return std::string(url);
    return std::string(url.substr(0, kLongest)) + "...";
}

std::string scope_list(const std::vector<std::string>& scope) {
    std::string list;
    for (const auto& pattern : scope) list += (list.empty() ? "" : ", ") + pattern;
    return list.empty() ? "none" : list;
}

bool web_scheme(const char* scheme) { return g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0; }

// What every address handed to the desktop must be, whichever scope admitted it: free of
// blanks and control characters, a valid address, and a web address with a host.
std::optional<std::string> refusal_of_form(const std::string& refused, std::string_view url) {
    // GLib needs a terminated string, which a view does not promise.
    std::string text(url);
    GError* error = nullptr;
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
    GErrorPtr owned_error(error);
    if (!uri) return refused + "not a valid address";
    const char* host = g_uri_get_host(uri);
    // Only web schemes need a host: mailto:someone has none and passes, while https:/path is
    // refused.
    const bool hostless_web = web_scheme(g_uri_get_scheme(uri)) && (!host || !*host);
    g_uri_unref(uri);
    if (hostless_web) return refused + "a web address names a host";
    return std::nullopt;
}

bool has_blank_or_control(std::string_view url) {
    // Read as unsigned, or bytes from 0x80 up could be negative and count as control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return true;
    return false;
}

bool shell_scope_admits(const ShellOpenScope& scope, std::string_view url) {
    // Extra addresses are compared whole, not as patterns, and are admitted even when the pattern
    // is empty.
    for (const auto& exact : scope.extra)
        if (url == exact) return true;
    if (scope.pattern.empty()) return false;
    try {
        const std::regex pattern(scope.pattern, std::regex::ECMAScript);
        // The match must begin at the first character: with the pattern tel: the address x-tel:1
        // is not admitted.
        return std::regex_search(url.begin(), url.end(), pattern, std::regex_constants::match_continuous);
    } catch (const std::regex_error&) {
        return false;  // a pattern that does not compile admits nothing
    }
}

}  // namespace

std::optional<std::string> refusal_to_open(const std::vector<std::string>& scope, std::string_view url) {
    const std::string refused = "refused to open \"" + shown(url) + "\": ";
    // Checked before the scope, whose patterns could let such characters through.
    if (has_blank_or_control(url)) return refused + "an address holds no blank or control character";
    if (!url_in_scope(scope, url)) return refused + "the opener only opens addresses matching " + scope_list(scope);
    return refusal_of_form(refused, url);
}

std::optional<std::string> refusal_to_shell_open(const ShellOpenScope& scope, std::string_view url) {
    const std::string refused = "refused to open \"" + shown(url) + "\": ";
    if (has_blank_or_control(url)) return refused + "an address holds no blank or control character";
    if (!shell_scope_admits(scope, url))
        return refused + "the shell only opens addresses matching " + (scope.pattern.empty() ? "none" : scope.pattern) +
               (scope.extra.empty() ? "" : " and " + scope_list(scope.extra));
    return refusal_of_form(refused, url);
}

void launch_default_handler(const std::string& uri, std::function<void(Result<void>)> done) {
    main_thread::check("starting the desktop's handler of an address");
    // GLib carries a bare pointer, so the callback moves to the heap and lives there until the
    // launch finishes.
    auto* pending = new std::function<void(Result<void>)>(std::move(done));
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes ownership back, so the callback is freed on every way out, also when it is
            // empty.
            std::unique_ptr<std::function<void(Result<void>)>> done(
                static_cast<std::function<void(Result<void>)>*>(data));
            GError* error = nullptr;
            const bool started = g_app_info_launch_default_for_uri_finish(result, &error);
            GErrorPtr owned(error);
            if (!*done) return;
            if (started) (*done)({});
            else
                (*done)(make_error(std::string("the desktop could not open it: ") +
                                   (owned ? owned->message : "unknown error")));
        },
        pending);
}

void open_outside(const std::vector<std::string>& opener_scope, const char* uri) {
    // A null address is refused before anything reads it. The reason is dropped, and the log line
    // does not repeat the address.
    if (!uri || refusal_to_open(opener_scope, uri)) {
        std::fprintf(stderr, "[shell] refused to open an address outside the application\n");
        return;
    }
    launch_default_handler(uri, [](Result<void> started) {
        if (!started) std::fprintf(stderr, "[shell] could not open the address: %s\n", started.error().message.c_str());
    });
}

}  // namespace korvel::shell
