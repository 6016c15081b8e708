#pragma once
// A window's background follows its page's: from the window's first frame it is the colour
// the page last painted its body with (remembered from the previous run), or the configured
// one at a first start, so no light frame shows while the page loads. A small script in a
// script world of its own, in the top frame of the application's page only, tells the host
// each time the page's background changes; frames inside the page cannot reach its handler.

#include "korvel/shell/gobject_ptr.hpp"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace korvel::shell {

class PageBackground {
public:
    // Colours `window` and `view` at once, before either is shown; `app_pages` is the
    // address pattern of the application's own page ("korvelapp://localhost/*").
    PageBackground(GtkWindow* window, WebKitWebView* view, std::filesystem::path remembered_file,
                   const std::string& configured, const std::string& app_pages);
    ~PageBackground();
    PageBackground(const PageBackground&) = delete;
    PageBackground& operator=(const PageBackground&) = delete;

    // "#rrggbb", or empty when neither a remembered nor a configured colour was known.
    const std::string& colour() const { return colour_; }

private:
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    void apply(const std::string& hex);

    GObjectPtr<GtkWindow> window_;
    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<GtkCssProvider> css_;
    std::filesystem::path remembered_file_;
    std::string colour_;
};

}  // namespace korvel::shell
