#pragma once
// The GTK and WebKitGTK side of the shell: the web context with its persistent data, the
// asset scheme, the bridge, automation, and the application's windows.

#include "korvel/shell/app.hpp"
#include "korvel/shell/result.hpp"

#include "korvel/shell/gobject_ptr.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace korvel::shell {

class WebHost {
public:
    // Needs an open display.
    static Result<std::unique_ptr<WebHost>> create(App& app);
    ~WebHost();

    // Creates the window and its view, and adds it to the application.
    Result<void> open_window(const WindowConfig& config);

    // "scheme://host" of the application's own page.
    const std::string& app_origin() const { return origin_; }
    bool is_app_url(const char* uri) const;
    WebKitWebContext* web_context() const { return context_.get(); }
    App& app() const { return app_; }
    const std::string& secret() const { return secret_; }
    // The page scripts of the bridge and every plugin, in registration order.
    const std::vector<std::string>& page_scripts() const { return scripts_; }

    WebKitWebView* automation_view();

private:
    explicit WebHost(App& app);

    App& app_;
    std::string origin_;
    std::string start_url_;
    std::string secret_;
    std::vector<std::string> scripts_;
    GObjectPtr<WebKitWebsiteDataManager> data_manager_;
    GObjectPtr<WebKitWebContext> context_;
};

inline constexpr const char* kAssetScheme = "korvelapp";
inline constexpr const char* kAssetHost = "localhost";
inline constexpr const char* kBridgeHandler = "korvel";

}  // namespace korvel::shell
