/*
 * Shows one web page in a toplevel window and answers the engine's questions about it through
 * signal handlers. Navigations, new-window requests and responses are judged by on_decide_policy,
 * where TRUE means the decision was dealt with and FALSE leaves it to the engine. When GTK
 * destroys the window, on_destroy marks the object and queues the closed callback on the main
 * loop. The destructor takes the other way round: it disconnects the handlers first, so deleting
 * the object reports nothing.
 */
#include "preview_window.hpp"

#include "../navigation_policy.hpp"
#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/main_thread.hpp"
#include "korvel/shell/system_handler.hpp"
#include "web_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace korvel::shell {

PreviewWindow::PreviewWindow(WebHost& host, const PreviewWindowRequest& request,
                             std::function<void(std::string)> closed)
    : host_(host), label_(request.label), closed_(std::move(closed)), hands_over_links_(request.hands_over_links) {
    // GTK may be used from one thread only, so this check stands before the first GTK call.
    main_thread::check("opening a preview window");
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, request.title.c_str());
    gtk_window_set_default_size(window_, request.width, request.height);
    gtk_window_set_role(window_, label_.c_str());

    // A content manager of its own, left empty: nothing of the application's page is in it.
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    // Only the first character counts: "1" and "10" turn the developer tools on, while "true", an
    // empty value or an unset variable leaves them off.
    const char* devtools = std::getenv("KORVEL_DEVTOOLS");
    webkit_settings_set_enable_developer_extras(settings.get(), devtools && *devtools == '1');
    // The same reason as in the application's window: the engine's GPU canvas ends the page's
    // process under software GL.
    webkit_settings_set_enable_2d_canvas_acceleration(settings.get(), FALSE);
    // The context and the content manager can be given only at construction, hence g_object_new.
    // The context is the host's, so its cancelling of downloads covers this view too.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context(),
                                         "user-content-manager", content.get(), "settings", settings.get(), nullptr));

    // Connected before anything is loaded, so that the first navigation already passes through
    // on_decide_policy.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_window_present(window_);
    // Its page's redirect to a file would end the window's page otherwise.
    admit_file_addresses(view_);
    // Comes after the admission load, which on_decide_policy recognises and drops; this is the
    // load that fills the window.
    webkit_web_view_load_uri(view_, request.url.c_str());
}

PreviewWindow::~PreviewWindow() {
    // Once GTK has destroyed the window, window_ and view_ may dangle and must not be touched.
    // Otherwise the handlers go first, or gtk_widget_destroy would run on_destroy and queue a
    // callback for an object being deleted.
    if (destroyed_) return;
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
}

namespace {

bool is_app_link(const App& app, const std::string& uri) {
    GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
    if (!scheme) return false;
    for (const auto& own : app.config().deep_link_schemes)
        if (g_ascii_strcasecmp(own.c_str(), scheme.get()) == 0) return true;
    return false;
}

}  // namespace

gboolean PreviewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        // Tested before the other rules, because the admission load's file: address is meant to be
        // dropped quietly, not judged as a navigation of the page.
        if (is_file_admission(decision)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        const char* uri = navigation_uri(decision);
        const std::string target = uri ? uri : "";
        if (self->hands_over_links_ && is_app_link(self->host_.app(), target)) {
            webkit_policy_decision_ignore(decision);
            self->host_.app().receive_link(target);
            // Closed once the engine is done with this decision: the window goes, and with it
            // this object.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer window) -> gboolean {
                    // The idle source holds its own reference, so the pointer stays valid even if
                    // the user closes the window first. Destroying it leads to on_destroy.
                    gtk_widget_destroy(GTK_WIDGET(window));
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(self->window_), g_object_unref);
            return TRUE;
        }
        return carry_out_navigation(self->host_, decision, decide_preview_navigation(target), target,
                                    "a preview window refused to load an address that is not a web page");
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        self->host_.open_outside(navigation_uri(decision));
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Frames may hold data documents; the window's own frame shows web addresses only.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // Subresources and the documents of inner frames are left to the engine.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        // The test that open_preview_window makes on the requested address is repeated here on the
        // address of the main document that answered.
        if (auto refusal = refusal_to_preview(uri ? uri : "")) {
            webkit_policy_decision_ignore(decision);
            std::fprintf(stderr, "[shell] %s\n", refusal->c_str());
            return TRUE;
        }
    }
    return FALSE;
}

GtkWidget* PreviewWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    static_cast<PreviewWindow*>(data)->host_.open_outside(
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // Null tells the engine that no view was made for the request.
    return nullptr;
}

void PreviewWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    self->destroyed_ = true;
    // Whoever keeps the window deletes this object: leave the signal handler first.
    struct Closing {
        // These are copies because the callback may delete the PreviewWindow, and closed_ with it,
        // while it is still running. The copy lives until the idle source's destroy function
        // deletes the box.
        std::function<void(std::string)> closed;
        std::string label;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer boxed) -> gboolean {
            auto* closing = static_cast<Closing*>(boxed);
            if (closing->closed) closing->closed(closing->label);
            return G_SOURCE_REMOVE;
        },
        new Closing{self->closed_, self->label_}, [](gpointer boxed) { delete static_cast<Closing*>(boxed); });
}

}  // namespace korvel::shell
