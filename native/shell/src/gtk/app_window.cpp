/*
 * Builds a GTK window around one WebKit view of the application's page and ties both to the App
 * through signal handlers that get the AppWindow as their data. A page message enters at
 * on_script_message, is parsed and dispatched, and its answer returns on the main thread through
 * PendingReply. The navigation handlers compare addresses with the application's own and can hand
 * others to the system. When the page's process ends, the page is loaded again after a delay. When
 * the GTK window is destroyed, destroyed_ turns later calls into no-ops and an idle callback
 * removes this object from the App.
 */
#include "app_window.hpp"

#include "../answer_parts.hpp"
#include "../bridge_message.hpp"
#include "../navigation_policy.hpp"
#include "../window_fit.hpp"
#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/main_thread.hpp"
#include "korvel/shell/system_handler.hpp"
#include "rendering.hpp"
#include "web_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace korvel::shell {

namespace {

// Keeps the page's reply handle until the command answers. Workers hold it while a command
// runs, so it is only ever made through main_thread::make_shared_owned: WebKit's reply is
// released on the main thread whichever thread lets go last. No JavaScript context is kept.
class PendingReply {
public:
    // WebKit lends the reply for the length of the signal, so a reference taken here keeps it
    // usable after on_script_message has returned. parted_ is shared for the same reason: the
    // window may be gone when the command answers.
    PendingReply(WebKitScriptMessageReply* reply, std::shared_ptr<PartedAnswers> parted)
        : reply_(webkit_script_message_reply_ref(reply)), parted_(std::move(parted)) {}
    ~PendingReply() { main_thread::check("releasing a reply to the page"); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Takes the reply by value: a long answer's text moves on into the window's keeping.
    void send(Reply reply) {
        main_thread::check("answering the page");
        // Only a successful JSON array longer than kPartedAnswerBytes is split: the store keeps
        // the text, and the page gets what keep returns, then asks for the rest by id. Failures,
        // byte answers and other texts go out whole.
        if (reply.ok && !reply.bytes && reply.body.size() > kPartedAnswerBytes && is_json_array_text(reply.body)) {
            answer_text(reply_.get(), parted_->keep(std::move(reply.body)));
            return;
        }
        answer(reply_.get(), reply);
    }

    static void answer(WebKitScriptMessageReply* to, const Reply& reply) { answer_text(to, carried_answer(reply)); }

    static void answer_text(WebKitScriptMessageReply* to, const std::string& text) {
        // Successes and failures alike travel as the reply's error message, which rejects the
        // page's promise. The text itself must therefore say whether the command succeeded, and
        // the page has to read it from the rejection.
        webkit_script_message_reply_return_error_message(to, text.c_str());
    }

private:
    ReleasingPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
    std::shared_ptr<PartedAnswers> parted_;
};

// The page fetches the next part of a long answer.
std::string next_answer_part(PartedAnswers& parted, const Payload& payload) {
    // A payload that is not JSON gives null here and falls through to the failure answer, as do a
    // missing id and one that take does not know. The id must be an unsigned number: 3 is
    // accepted, while -1, 3.0 and "3" are refused before the store is asked.
    const Json* args = std::get_if<Json>(&payload);
    if (args && args->is_object()) {
        auto id = args->find("id");
        if (id != args->end() && id->is_number_unsigned()) {
            if (auto part = parted.take(id->get<std::uint64_t>())) return carried_part(part->text, part->last);
        }
    }
    return carried_answer(Reply{false, "no answer in parts is waiting under that id"});
}

// The work area (the screen less its panels) of the monitor a new window opens on; zero when
// the display names none.
WindowSize work_area_of_primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display may have monitors but no primary one; the first monitor then stands in for it.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {area.width, area.height};
}

}  // namespace

// The order matters: scripts, message handler and settings are prepared first because the view
// receives them as construction properties. Signals are connected before the widgets are shown, so
// the first focus, state and configure events already reach the handlers. No page is loaded here;
// that is left to load.
AppWindow::AppWindow(WebHost& host, const WindowConfig& config) : host_(host), label_(config.label) {
    App& app = host.app();
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    // The configured size is fitted to the work area before the window exists on screen. An
    // all-zero area means that no monitor was found.
    const WindowSize first = fitted_window_size({config.width, config.height}, {config.min_width, config.min_height},
                                                work_area_of_primary_monitor());
    gtk_window_set_default_size(window_, first.width, first.height);
    if (config.min_width > 0 || config.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = config.min_width;
        hints.min_height = config.min_height;
        gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(window_, config.decorations);
    gtk_window_set_resizable(window_, config.resizable);
    gtk_window_set_role(window_, config.label.c_str());

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The pattern limits the injected scripts to pages of the application's origin. Together with
    // the top-frame flag it keeps them out of foreign pages shown in frames, and document start
    // runs them ahead of the page's own scripts.
    std::string allow = host.app_origin() + "/*";
    const char* allow_list[] = {allow.c_str(), nullptr};
    std::vector<std::string> page_scripts = host.page_scripts();
    page_scripts.push_back(software_compositing_script(composites_in_software()));
    for (const auto& source : page_scripts) {
        ReleasingPtr<WebKitUserScript, webkit_user_script_unref> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kBridgeHandler, nullptr);
    // The signal's detail must equal the name registered above, or messages from the page would
    // not reach on_script_message.
    std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_script_message), this);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    const char* devtools = std::getenv("KORVEL_DEVTOOLS");
    // Only the first character counts: "1" and "10" turn the developer tools on, while "true", an
    // empty value and an unset variable leave them off.
    webkit_settings_set_enable_developer_extras(settings.get(), devtools && *devtools == '1');
    // 2D canvases are drawn on the processor. With the web engine's GPU canvas the page's
    // process died within a minute of drawing a canvas in nearly every run (a failed check in
    // the GPU resource cache, seen under software GL), and never without it; the page's
    // canvases are small, and the processor draws them at least as fast there.
    webkit_settings_set_enable_2d_canvas_acceleration(settings.get(), FALSE);
    if (composites_in_software()) composite_only_what_changed(settings.get());

    // The view takes references of its own to the content manager and the settings.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context(),
                                         "user-content-manager", content.get(), "settings", settings.get(),
                                         "is-controlled-by-automation", app.launch().automation ? TRUE : FALSE,
                                         nullptr));
    settings.reset();
    content.reset();
    background_ = std::make_unique<PageBackground>(window_, view_, app.paths().app_data() / "window-background",
                                                   config.background_color, allow);

    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);

    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    // The strips are laid over the view, so they are added only where they are needed: a decorated
    // window has a frame to grab, and a fixed-size one must not offer a resize.
    if (!config.decorations && config.resizable) add_resize_edges(GTK_OVERLAY(overlay));
    gtk_container_add(GTK_CONTAINER(window_), overlay);
    if (config.visible) {
        gtk_widget_show_all(GTK_WIDGET(window_));
        if (config.focus) gtk_window_present(window_);
    }
}

// Two ways lead here. If GTK has already destroyed the window, the widget pointers are dead and
// only the timer is left to remove. Otherwise the handlers are disconnected first, so that
// destroying the window does not call on_destroy, which would report the event and queue a removal
// for an object already being deleted.
AppWindow::~AppWindow() {
    // The timer holds a bare pointer to this object, so it must not fire after the deletion. The
    // id is zero once the timer has run, which avoids removing a source that no longer exists.
    if (reload_source_) g_source_remove(reload_source_);
    if (destroyed_) return;
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    gtk_widget_destroy(GTK_WIDGET(window_));
}

void AppWindow::evaluate_script(const std::string& script) {
    if (!usable()) return;
    // With no callback given, the script's result and errors are not reported back to the caller.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

gboolean AppWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    App& app = self->host_.app();
    // This is the address of the view's main page, not of the frame that sent the message, so
    // parse_bridge_message is also given the host's secret to check the message against.
    const char* uri = webkit_web_view_get_uri(self->view_);
    if (!self->host_.is_app_url(uri) || !jsc_value_is_string(value)) {
        PendingReply::answer(reply, Reply{false, "the call did not come from the application's page"});
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    auto message = parse_bridge_message(text ? text.get() : "", self->host_.secret());
    if (!message) {
        PendingReply::answer(reply, Reply{false, message.error().message});
        return TRUE;
    }
    // Requests for a further part are answered on the spot from the window's own store. They do
    // not pass through App::dispatch, so no command handler sees them.
    if (message->command == kAnswerPartCommand) {
        PendingReply::answer_text(reply, next_answer_part(*self->parted_, message->payload));
        return TRUE;
    }
    auto pending = main_thread::make_shared_owned<PendingReply>(reply, self->parted_);
    // The responder may be called from a worker, so it only posts the answer to the main thread,
    // where send may touch WebKit. The shared pointer keeps the reply alive across both steps, and
    // the inner lambda is mutable so that a long answer is moved rather than copied.
    Responder responder(message->command, [pending, &app](Reply answer) {
        app.runtime().run_on_main(
            [pending, answer = std::move(answer)]() mutable { pending->send(std::move(answer)); });
    });
    // The command and payload are moved out here, so the responder above had to take its copy of
    // the command name first.
    app.dispatch(Invoke{std::move(message->command), std::move(message->payload), std::move(responder),
                        CallOrigin{self->label_, uri}});
    return TRUE;
}

void AppWindow::load(const std::string& url) {
    if (!usable()) return;
    // Remembered before loading, so that reload_after_end can come back to it even if the process
    // ends during this very load. That reload passes page_url_ itself as the url, which makes this
    // a harmless self-assignment.
    page_url_ = url;
    // Each load may start a new page process (the first, and the one after the page's process
    // ended).
    admit_file_addresses(view_);
    webkit_web_view_load_uri(view_, url.c_str());
}

void AppWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    // A new load of the application's page: what the old page started goes with it.
    if (event == WEBKIT_LOAD_STARTED && self->host_.is_app_url(webkit_web_view_get_uri(view))) {
        // Parts the old page had not fetched are dropped, since the new page does not know their
        // ids. The false in the reset tells this ordinary load from the end of a page process,
        // which passes true.
        self->parted_->clear();
        self->host_.app().reset_page(PageReset{self->label_, false});
    }
}

// TRUE means that the decision has been dealt with here; FALSE leaves it to WebKit's default
// handling. A navigation is judged before its request, and the main frame's response is checked
// once more when it arrives.
gboolean AppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        if (is_file_admission(decision)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Decided before any request is made, for the window's frame and the frames in it alike
        // (the engine does not say which is navigating); the content rules keep the window's
        // own frame on the application's origin.
        const char* uri = navigation_uri(decision);
        // A missing address becomes an empty string, so it is still put before decide_navigation
        // instead of skipping the rules.
        const std::string target = uri ? uri : "";
        return carry_out_navigation(self->host_, decision, decide_navigation(target, self->host_.app_origin()), target,
                                    "refused to load an address that the window does not show");
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A link that asks for a window of its own goes to the system's handler; no second window
        // opens here.
        self->host_.open_outside(navigation_uri(decision));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A second line behind the content rules: frames may show any web page; the window
        // itself only ever shows the application.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (self->host_.is_app_url(uri)) return FALSE;
        // The address is copied because the string belongs to the decision's request, and it is
        // still needed after the decision has been settled.
        std::string target = uri ? uri : "";
        webkit_policy_decision_ignore(decision);
        self->host_.open_outside(target.c_str());
        return TRUE;
    }
    return FALSE;
}

// Only the window's own frame reports here.
gboolean AppWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    // The application's own page failed: the engine's error page says why.
    if (self->host_.is_app_url(uri)) return FALSE;
    // A load the content rules stopped: the address goes to the system's handler, unless the
    // decision above already dealt with it. Either way the page stays as it was, rather than
    // giving way to the engine's error page.
    if (!g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        self->host_.open_outside(uri);
    return TRUE;
}

GtkWidget* AppWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    self->host_.open_outside(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // Null tells WebKit that no new view was made, so window.open gets none while its address
    // opens outside.
    return nullptr;
}

gboolean AppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    // start_dragging later needs the button, position and time of a real press. GDK also reports
    // double and triple clicks through this signal, as other event types, and these do not replace
    // the stored press. Returning FALSE lets the page see the click as well.
    if (event->type == GDK_BUTTON_PRESS) {
        self->last_press_ = *event;
        self->has_press_ = true;
    }
    return FALSE;
}

// Returning TRUE keeps the window open and leaves the decision to the page, which must then end it
// through destroy: close would send another delete-event and arrive here again. CloseRequested is
// reported in both cases, so it does not mean that the window is really closing.
gboolean AppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    App& app = self->host_.app();
    app.window_event(WindowEvent{self->label_, WindowEvent::Kind::CloseRequested, false});
    // The page may want to ask first (unsaved work). A page that hangs, has crashed or does
    // not listen cannot answer, so the window closes without it.
    if (self->label_ == "main" && app.events().has_listeners(kCloseRequestedEvent) &&
        webkit_web_view_get_is_web_process_responsive(self->view_)) {
        app.events().emit(kCloseRequestedEvent, Json{{"label", self->label_}});
        return TRUE;
    }
    return FALSE;
}

void AppWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    const char* cause = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                        : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                             : "was ended";
    std::fprintf(stderr, "[shell] the page of window '%s' ended (%s)\n", self->label_.c_str(), cause);
    // Nobody reads the old page's shells any more: they end now, and the page comes back.
    self->host_.app().reset_page(PageReset{self->label_, true}, cause);
    self->reload_after_end();
}

// A reload already waiting is left alone, so several ends in a row do not stack up timers. Even a
// delay of zero goes through the main loop, so the load starts after the termination handler has
// returned. The delay is in milliseconds: 4000 waits and logs 4 s, and 1500 is logged as 1 s.
void AppWindow::reload_after_end() {
    if (!usable() || page_url_.empty() || reload_source_) return;
    auto delay = restarts_.next_delay(PageRestarts::Clock::now());
    if (delay.count() > 0)
        std::fprintf(stderr, "[shell] the page of window '%s' ended again soon after loading; loading it in %lld s\n",
                     label_.c_str(), static_cast<long long>(delay.count() / 1000));
    reload_source_ = g_timeout_add(
        static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            auto* self = static_cast<AppWindow*>(data);
            // Cleared before the load, because this source ends by itself: the destructor must not
            // remove it again, and a later end of the page must be able to schedule a new one.
            self->reload_source_ = 0;
            self->load(self->page_url_);
            return G_SOURCE_REMOVE;
        },
        this);
}

// An undecorated window has no frame to grab: thin strips along its edges take the pointer
// and start the window manager's resize.
void AppWindow::add_resize_edges(GtkOverlay* overlay) {
    struct Edge {
        GdkWindowEdge edge;
        GtkAlign halign, valign;
        int width, height;
        const char* cursor;
    };
    constexpr int kThin = 5, kCorner = 12;
    // A size of -1 leaves that direction to the FILL alignment, so a strip spans its whole side.
    // The corners come last and are therefore stacked above the strips, which they overlap;
    // otherwise a press in a corner would resize in one direction only.
    const Edge edges[] = {
        {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kThin, "n-resize"},
        {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kThin, "s-resize"},
        {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kThin, -1, "w-resize"},
        {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kThin, -1, "e-resize"},
        {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
        {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
        {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
        {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
    };
    for (const auto& e : edges) {
        GtkWidget* box = gtk_event_box_new();
        // A visible event box has a GDK window of its own, which the cursor below is set on. The
        // draw handler returns TRUE without painting, which stops the default drawing.
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
        gtk_widget_set_app_paintable(box, TRUE);
        gtk_widget_set_halign(box, e.halign);
        gtk_widget_set_valign(box, e.valign);
        gtk_widget_set_size_request(box, e.width, e.height);
        // The stored value is the edge plus one, because GDK_WINDOW_EDGE_NORTH_WEST is 0 and would
        // look like absent data. It is stored as 1, and the press handler subtracts one to get 0
        // back.
        g_object_set_data(G_OBJECT(box), "korvel-edge", GINT_TO_POINTER(static_cast<int>(e.edge) + 1));
        g_object_set_data_full(G_OBJECT(box), "korvel-cursor", g_strdup(e.cursor), g_free);
        g_signal_connect(box, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean { return TRUE; }),
                         nullptr);
        // The cursor belongs to the GDK window, which exists only once the box has been realized.
        g_signal_connect(
            box, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "korvel-cursor"));
                GObjectPtr<GdkCursor> cursor(gdk_cursor_new_from_name(gtk_widget_get_display(widget), name));
                gdk_window_set_cursor(gtk_widget_get_window(widget), cursor.get());
            }),
            nullptr);
        g_signal_connect(box, "button-press-event",
                         G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event, gpointer win) -> gboolean {
                             if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
                             int edge = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "korvel-edge")) - 1;
                             gtk_window_begin_resize_drag(GTK_WINDOW(win), static_cast<GdkWindowEdge>(edge),
                                                          static_cast<gint>(event->button),
                                                          static_cast<gint>(event->x_root),
                                                          static_cast<gint>(event->y_root), event->time);
                             return TRUE;
                         }),
                         window_);
        gtk_overlay_add_overlay(overlay, box);
        edges_.push_back(box);
    }
}

// A window built without strips has an empty list, so this does nothing there.
void AppWindow::show_resize_edges(bool show) {
    for (GtkWidget* edge : edges_) gtk_widget_set_visible(edge, show);
}

void AppWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    // Set before the App hears of the event, so that a handler which calls back into this window
    // meets usable() returning false instead of a dying widget.
    self->destroyed_ = true;
    App& app = self->host_.app();
    std::string label = self->label_;
    app.window_event(WindowEvent{label, WindowEvent::Kind::Destroyed, false});
    // Removing the window deletes this object: leave the signal handler first.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer boxed) -> gboolean {
            auto* target = static_cast<std::pair<App*, std::string>*>(boxed);
            target->first->remove_window(target->second);
            if (target->first->window_count() == 0) target->first->exit(0);
            return G_SOURCE_REMOVE;
        },
        new std::pair<App*, std::string>(&app, label),
        [](gpointer boxed) { delete static_cast<std::pair<App*, std::string>*>(boxed); });
}

gboolean AppWindow::on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    self->host_.app().window_event(WindowEvent{self->label_, WindowEvent::Kind::Focused, event->in != 0});
    return FALSE;
}

gboolean AppWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    // GTK 3 has no call that asks whether a window is minimized, so the last reported state is
    // kept for is_minimized. The same event hides the strips while the window is maximized or
    // fullscreen, when its edges are not there to drag.
    self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    self->show_resize_edges((event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) ==
                            0);
    return FALSE;
}

gboolean AppWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<AppWindow*>(data);
    // GTK sends this event for moves too, so Resized can arrive with the size unchanged.
    self->host_.app().window_event(WindowEvent{self->label_, WindowEvent::Kind::Resized, false});
    return FALSE;
}

bool AppWindow::usable() const {
    main_thread::check("a window call");
    return !destroyed_;
}

void AppWindow::present() {
    if (!usable()) return;
    gtk_window_deiconify(window_);
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

void AppWindow::minimize() {
    if (usable()) gtk_window_iconify(window_);
}
void AppWindow::maximize() {
    if (usable()) gtk_window_maximize(window_);
}
void AppWindow::unmaximize() {
    if (usable()) gtk_window_unmaximize(window_);
}
void AppWindow::toggle_maximize() {
    if (!usable()) return;
    if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
}

void AppWindow::start_dragging() {
    // Before the first press there is no button or time to give the window manager, so the call
    // does nothing.
    if (!usable() || !has_press_) return;
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), static_cast<gint>(last_press_.x_root),
                               static_cast<gint>(last_press_.y_root), last_press_.time);
}

void AppWindow::close() {
    if (!usable()) return;
    // Asks for closing through delete-event, so on_delete may still keep the window open; destroy
    // below skips that question and leads straight to on_destroy.
    gtk_window_close(window_);
}

void AppWindow::destroy() {
    if (usable()) gtk_widget_destroy(GTK_WIDGET(window_));
}

void AppWindow::set_title(const std::string& title) {
    if (usable()) gtk_window_set_title(window_, title.c_str());
}

std::string AppWindow::title() const {
    // An untitled window and a destroyed one both give an empty string.
    const char* t = !usable() ? nullptr : gtk_window_get_title(window_);
    return t ? t : "";
}

Size AppWindow::inner_size() const {
    Size size;
    if (usable()) gtk_window_get_size(window_, &size.width, &size.height);
    return size;
}

Size AppWindow::outer_size() const {
    Size size = inner_size();
    if (destroyed_) return size;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // The frame's extents replace the inner size only when GTK reports the window as decorated and
    // its GDK window exists. Before realization, or without decorations, outer and inner size are
    // the same.
    if (gdk && gtk_window_get_decorated(window_)) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        size.width = frame.width;
        size.height = frame.height;
    }
    return size;
}

Position AppWindow::outer_position() const {
    Position pos;
    if (usable()) gtk_window_get_position(window_, &pos.x, &pos.y);
    return pos;
}

double AppWindow::scale_factor() const { return !usable() ? 1.0 : gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }
bool AppWindow::is_decorated() const { return usable() && gtk_window_get_decorated(window_); }
bool AppWindow::is_resizable() const { return usable() && gtk_window_get_resizable(window_); }
bool AppWindow::is_maximized() const { return usable() && gtk_window_is_maximized(window_); }
// Reads the stored flag, so unlike its neighbours it needs no usable() check and still gives the
// last known state after the window is destroyed.
bool AppWindow::is_minimized() const { return minimized_; }
bool AppWindow::is_focused() const { return usable() && gtk_window_is_active(window_); }
bool AppWindow::is_visible() const { return usable() && gtk_widget_get_visible(GTK_WIDGET(window_)); }

}  // namespace korvel::shell
