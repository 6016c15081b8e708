#pragma once
// The GTK and WebKitGTK side of the shell: the web context with its persistent data, the
// asset scheme, the bridge, automation, and the application's windows.

#include "../navigation_policy.hpp"
#include "korvel/shell/app.hpp"
#include "korvel/shell/result.hpp"

#include "korvel/shell/gobject_ptr.hpp"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvel::shell {

using ContentFilterPtr = ReleasingPtr<WebKitUserContentFilter, webkit_user_content_filter_unref>;

class AppWindow;
class PreviewWindow;

class WebHost {
public:
    // Needs an open display.
    static Result<std::unique_ptr<WebHost>> create(App& app);
    ~WebHost();

    // Creates the window and its view, and adds it to the application.
    Result<void> open_window(const WindowConfig& config);
    // Opens a window for one web page (see PreviewWindow); it is kept here until it closes.
    Result<void> open_preview_window(const PreviewWindowRequest& request);

    // "scheme://host" of the application's own page.
    const std::string& app_origin() const { return origin_; }
    bool is_app_url(const char* uri) const;
    WebKitWebContext* web_context() const { return context_.get(); }
    App& app() const { return app_; }
    // Hands `uri` to the system's handler, as far as the opener's scope admits it.
    void open_outside(const char* uri) const;
    const std::string& secret() const { return secret_; }
    // The page scripts of the bridge and every plugin, in registration order.
    const std::vector<std::string>& page_scripts() const { return scripts_; }

    WebKitWebView* automation_view();

private:
    explicit WebHost(App& app);

    void compile_top_frame_rules();
    void on_rules_compiled(ContentFilterPtr filter, const std::string& error);
    // Loads `url` into `view` with the content rules in place.
    void load(AppWindow& window, const std::string& url);

    App& app_;
    std::string origin_;
    std::string start_url_;
    std::string secret_;
    std::vector<std::string> scripts_;
    GObjectPtr<WebKitWebsiteDataManager> data_manager_;
    GObjectPtr<WebKitWebContext> context_;
    // The content rules every window's page runs with: its top frame loads only the
    // application's origin. Until they are compiled, windows wait with their first load.
    GObjectPtr<WebKitUserContentFilterStore> store_;
    ContentFilterPtr top_frame_filter_;
    std::vector<std::pair<std::string, std::string>> waiting_;  // window label, start address
    std::map<std::string, std::unique_ptr<PreviewWindow>> previews_;
};

// Lets the page process of `view` name file: addresses to the engine without being ended for it;
// call it before each load of the view's page (web_host.cpp says why). It starts a load that
// the view's policy handler must refuse without a word: see `is_file_admission`.
void admit_file_addresses(WebKitWebView* view);
// Whether a navigation decision is the load that `admit_file_addresses` starts.
bool is_file_admission(WebKitPolicyDecision* decision);

// The address a navigation or new-window policy decision asks for; null when it has none.
const char* navigation_uri(WebKitPolicyDecision* decision);

// Carries out a window's navigation verdict for its policy handler: FALSE lets the engine go on;
// otherwise the request is ignored, then handed to the system browser or refused with `refusal`
// on stderr, and TRUE says the decision was taken.
gboolean carry_out_navigation(const WebHost& host, WebKitPolicyDecision* decision, Navigation verdict,
                              const std::string& target, const char* refusal);

inline constexpr const char* kAssetScheme = "korvelapp";
inline constexpr const char* kAssetHost = "localhost";
inline constexpr const char* kBridgeHandler = "korvel";

}  // namespace korvel::shell
