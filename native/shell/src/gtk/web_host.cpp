#include "web_host.hpp"

#include "../assets.hpp"
#include "../bridge_message.hpp"
#include "../bridge_script.hpp"
#include "../navigation_policy.hpp"
#include "app_window.hpp"
#include "korvel/shell/system_handler.hpp"
#include "preview_window.hpp"

#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace korvel::shell {

namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer self) {
    auto* host = static_cast<WebHost*>(self);
    const char* uri_host = nullptr;
    GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    if (uri) uri_host = g_uri_get_host(uri.get());
    bool right_host = uri_host && g_strcmp0(uri_host, kAssetHost) == 0;

    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = right_host ? find_asset(path ? path : "/") : std::nullopt;
    if (!asset) {
        GErrorPtr error(
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file in the application: %s", path ? path : ""));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    gsize length = g_bytes_get_size(asset->bytes.get());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(asset->bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const auto& csp = host->app().config().content_security_policy;
    if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    soup_message_headers_append(headers, "Content-Type", asset->mime_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string origin_of(const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    auto path = url.find('/', scheme_end + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<WebHost*>(self)->automation_view();
}

// The host saves no download: nothing of the application's own page needs one, and a web page
// shown in a frame or a preview window would otherwise have the engine write what it sends
// (an attachment, a download link followed by its script) into the user's folders unasked.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    webkit_download_cancel(download);
    std::fprintf(stderr, "[shell] %s\n", download_refusal(uri ? uri : "").c_str());
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* host = static_cast<WebHost*>(self);
    ReleasingPtr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), "Korvel");
    webkit_application_info_set_version(info.get(), 0, 3, 3);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), host);
}

}  // namespace

WebHost::WebHost(App& app) : app_(app) {}

WebHost::~WebHost() = default;

Result<std::unique_ptr<WebHost>> WebHost::create(App& app) {
    std::unique_ptr<WebHost> host(new WebHost(app));
    const auto& config = app.config();
    if (!config.dev_url.empty()) {
        host->start_url_ = config.dev_url;
        host->origin_ = origin_of(config.dev_url);
    } else {
        host->origin_ = std::string(kAssetScheme) + "://" + kAssetHost;
        host->start_url_ = host->origin_ + "/";
    }

    const auto& paths = app.paths();
    std::string data_dir = paths.web_data().string();
    std::string cache_dir = paths.web_cache().string();
    host->data_manager_.reset(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.c_str(), "base-cache-directory",
                     cache_dir.c_str(), nullptr)));
    host->context_.reset(webkit_web_context_new_with_website_data_manager(host->data_manager_.get()));
    if (!host->context_) return make_error("the web view's context could not be created");

    WebKitWebContext* context = host->context_.get();
    webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset, host.get(), nullptr);
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
    host->compile_top_frame_rules();

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);

    if (app.launch().automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), host.get());
    }

    host->secret_ = make_bridge_secret();
    host->scripts_.push_back(bridge_script(host->secret_, kBridgeHandler));
    for (const auto& plugin : app.plugins()) {
        auto script = plugin->page_script();
        if (!script.empty()) host->scripts_.push_back(std::move(script));
    }

    app.set_preview_window_opener(
        [raw = host.get()](const PreviewWindowRequest& request) { return raw->open_preview_window(request); });

    app.events().set_deliver([&app](const std::string& event, const std::string& payload) {
        Window* main = app.window("main");
        if (!main) return;
        std::string script = "window.__KORVEL_IPC__&&window.__KORVEL_IPC__.deliver(" + Json(event).dump() + "," +
                             payload + ")";
        main->evaluate_script(script);
    });
    return host;
}

bool WebHost::is_app_url(const char* uri) const { return uri && same_origin(uri, origin_); }

void WebHost::open_outside(const char* uri) const { shell::open_outside(app_.context().opener_scope, uri); }

namespace {
constexpr const char* kFileAdmissionBase = "file:///";
}  // namespace

// WebKitGTK 2.50 ends a page's process (and reports it as crashed) when the process tells the
// UI process about a file: address that the view was never given through the API: the UI
// process takes it for a compromised process. And the page's process does just that when it
// blocks a frame's redirect from a web page to a file: address, before any policy decision or
// request signal is made, so any framed page answering 302 or 307 with
// "Location: file:///etc/hostname" ended the application's page, and with it every pane's
// shell. A load of an empty document on a file: base address, begun and refused at once,
// marks the process as one that may name file addresses; the engine then blocks such a
// redirect as a failed load of that frame alone. It lends the process nothing it lacks: the
// web process runs without a sandbox, and the engine's own rules still keep a web page from
// showing a file.
void admit_file_addresses(WebKitWebView* view) { webkit_web_view_load_html(view, "", kFileAdmissionBase); }

bool is_file_admission(WebKitPolicyDecision* decision) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
           !webkit_navigation_action_is_user_gesture(action) && g_strcmp0(uri, kFileAdmissionBase) == 0;
}

const char* navigation_uri(WebKitPolicyDecision* decision) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

gboolean carry_out_navigation(const WebHost& host, WebKitPolicyDecision* decision, Navigation verdict,
                              const std::string& target, const char* refusal) {
    switch (verdict) {
        case Navigation::Proceed: return FALSE;
        case Navigation::HandOutside:
            webkit_policy_decision_ignore(decision);
            host.open_outside(target.c_str());
            return TRUE;
        case Navigation::Refuse:
            webkit_policy_decision_ignore(decision);
            std::fprintf(stderr, "[shell] %s\n", refusal);
            return TRUE;
    }
    return FALSE;
}

// The engine compiles the rules off the main thread and answers on it. Windows may be made
// meanwhile (the automation session asks for one as soon as it starts), but none loads its
// page before the rules are in place.
void WebHost::compile_top_frame_rules() {
    store_.reset(webkit_user_content_filter_store_new((app_.paths().web_cache() / "content-rules").c_str()));
    std::string rules = top_frame_rules(origin_);
    GBytesPtr source(g_bytes_new(rules.data(), rules.size()));
    webkit_user_content_filter_store_save(
        store_.get(), "top-frame", source.get(), nullptr,
        [](GObject* object, GAsyncResult* result, gpointer self) {
            GError* error = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
            GErrorPtr owned(error);
            static_cast<WebHost*>(self)->on_rules_compiled(ContentFilterPtr(filter),
                                                           owned ? owned->message : "unknown error");
        },
        this);
}

void WebHost::on_rules_compiled(ContentFilterPtr filter, const std::string& error) {
    if (!filter) {
        // Without them nothing stops the page from leaving the application.
        std::fprintf(stderr,
                     "error while running KorvelSpace: the web view's content rules could not be compiled: %s\n",
                     error.c_str());
        std::fflush(nullptr);
        std::_Exit(kStartupFailureExitCode);
    }
    top_frame_filter_ = std::move(filter);
    auto waiting = std::move(waiting_);
    for (const auto& [label, url] : waiting) {
        if (auto* window = dynamic_cast<AppWindow*>(app_.window(label))) load(*window, url);
    }
}

void WebHost::load(AppWindow& window, const std::string& url) {
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(window.view()),
                                           top_frame_filter_.get());
    window.load(url);
}

Result<void> WebHost::open_window(const WindowConfig& config) {
    if (app_.window(config.label)) return {};
    auto window = std::make_unique<AppWindow>(*this, config);
    AppWindow* opened = window.get();
    app_.add_window(std::move(window));
    // The development server serves its own index; the embedded assets are addressed by path.
    std::string url = app_.config().dev_url.empty() ? origin_ + "/" + config.url : start_url_;
    if (top_frame_filter_) load(*opened, url);
    else waiting_.emplace_back(config.label, std::move(url));
    return {};
}

Result<void> WebHost::open_preview_window(const PreviewWindowRequest& request) {
    if (app_.window(request.label) || previews_.count(request.label))
        return make_error("a window labelled \"" + request.label + "\" already exists");
    if (auto refusal = refusal_to_preview(request.url)) return make_error(*refusal);
    previews_[request.label] = std::make_unique<PreviewWindow>(*this, request,
                                                               [this](std::string label) { previews_.erase(label); });
    return {};
}

WebKitWebView* WebHost::automation_view() {
    const auto& windows = app_.config().windows;
    if (!windows.empty() && !app_.window(windows.front().label)) {
        if (auto opened = open_window(windows.front()); !opened) return nullptr;
    }
    auto* window = dynamic_cast<AppWindow*>(app_.window(windows.empty() ? "main" : windows.front().label));
    return window ? window->view() : nullptr;
}

}  // namespace korvel::shell
