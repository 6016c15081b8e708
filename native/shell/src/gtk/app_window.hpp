#pragma once
// One GTK window holding one web view of the application's page.

#include "../answer_parts.hpp"
#include "../page_restarts.hpp"
#include "korvel/shell/config.hpp"
#include "korvel/shell/window.hpp"
#include "page_background.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

namespace korvel::shell {

class WebHost;

class AppWindow final : public Window {
public:
    AppWindow(WebHost& host, const WindowConfig& config);
    ~AppWindow() override;

    const std::string& label() const override { return label_; }
    void evaluate_script(const std::string& script) override;
    void present() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    void toggle_maximize() override;
    void start_dragging() override;
    void close() override;
    void destroy() override;
    void set_title(const std::string& title) override;

    std::string title() const override;
    Size inner_size() const override;
    Size outer_size() const override;
    Position outer_position() const override;
    double scale_factor() const override;
    bool is_decorated() const override;
    bool is_resizable() const override;
    bool is_maximized() const override;
    bool is_minimized() const override;
    bool is_focused() const override;
    bool is_visible() const override;
    void* native_handle() const override { return window_; }

    WebKitWebView* view() const { return view_; }
    // Loads the window's page; the same address is loaded again if the page's process ends.
    void load(const std::string& url);

private:
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer self);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

    void add_resize_edges(GtkOverlay* overlay);
    void show_resize_edges(bool show);

    void reload_after_end();
    // Whether the window is still there; every GTK or WebKit call passes here first.
    bool usable() const;

    WebHost& host_;
    std::string label_;
    GtkWindow* window_ = nullptr;    // owned by GTK as a toplevel
    WebKitWebView* view_ = nullptr;  // owned by the window
    bool minimized_ = false;
    bool destroyed_ = false;
    std::vector<GtkWidget*> edges_;  // owned by the overlay
    GdkEventButton last_press_{};
    bool has_press_ = false;
    std::string page_url_;
    PageRestarts restarts_;
    guint reload_source_ = 0;
    std::unique_ptr<PageBackground> background_;
    // Shared with the replies still waiting for their commands, which may outlive the window.
    std::shared_ptr<PartedAnswers> parted_ = std::make_shared<PartedAnswers>();
};

}  // namespace korvel::shell
