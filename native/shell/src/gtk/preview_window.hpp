#pragma once
// A window of its own for one web page that the browser preview cannot frame. It is no window
// of the application: its view has no bridge script, no script-message handler and none of the
// plugins' page scripts, so its pages reach no command; events go to the window "main" only;
// its own frame shows only http and https addresses; and requests for new windows go to the
// system's browser, within the opener's scope.

#include "korvel/shell/app.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace korvel::shell {

class WebHost;

class PreviewWindow final {
public:
    // `closed` runs from the main loop after the window has gone, with its label; it may
    // delete this object.
    PreviewWindow(WebHost& host, const PreviewWindowRequest& request, std::function<void(std::string)> closed);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    const std::string& label() const { return label_; }

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    WebHost& host_;
    std::string label_;
    std::function<void(std::string)> closed_;
    bool hands_over_links_ = false;
    GtkWindow* window_ = nullptr;    // owned by GTK as a toplevel
    WebKitWebView* view_ = nullptr;  // owned by the window
    bool destroyed_ = false;
};

}  // namespace korvel::shell
