/*
 * Keeps a GTK window and its web view in the colour of the page's body. The constructor applies a
 * starting colour, then installs a user script; each message the script posts arrives in
 * on_message, which turns it into a hex colour, passes it to apply and stores it in the file that
 * the constructor reads first. The script and its message handler have to share one script world
 * and one handler name, or no report arrives.
 */
#include "page_background.hpp"

#include "../remembered_background.hpp"

#include <cstdio>

namespace korvel::shell {

namespace {

// The script is injected into this world and the handler is registered in it. With two different
// worlds the script would find no port and return at once.
constexpr const char* kWorld = "korvel-page-background";
// kScript spells this name out again, so the two must change together.
constexpr const char* kHandler = "korvelPageBackground";

// Reports the body's computed background whenever it may have changed: when the document has
// loaded, and when the root or the body changes its style or classes (a theme is applied
// there). Nothing of the page's own code is touched.
constexpr const char* kScript = R"JS((function () {
  "use strict";
  var port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvelPageBackground;
  if (!port) return;
  var last = "";
  var queued = false;
  function report() {
    queued = false;
    if (!document.body) return;
    var colour = getComputedStyle(document.body).backgroundColor;
    if (colour && colour !== last) {
      last = colour;
      port.postMessage(colour);
    }
  }
  function soon() {
    if (queued) return;
    queued = true;
    setTimeout(report, 0);
  }
  function watch() {
    var observer = new MutationObserver(soon);
    var watched = { attributes: true, attributeFilter: ["style", "class"] };
    observer.observe(document.documentElement, watched);
    if (document.body) observer.observe(document.body, watched);
    soon();
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", watch);
  else watch();
  window.addEventListener("load", soon);
})();
)JS";

// Adds a reference for the GObjectPtr to release, so the caller's own reference is left as it was.
template <class T>
GObjectPtr<T> take_ref(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace

PageBackground::PageBackground(GtkWindow* window, WebKitWebView* view, std::filesystem::path remembered_file,
                               const std::string& configured, const std::string& app_pages)
    : window_(take_ref(window)),
      view_(take_ref(view)),
      content_(take_ref(webkit_web_view_get_user_content_manager(view))),
      css_(gtk_css_provider_new()),
      remembered_file_(std::move(remembered_file)) {
    // The provider is attached once, still empty; apply reloads its text later, so a new colour
    // replaces the old rule.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css_.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The configured colour is consulted only when the file yields none. If neither gives one,
    // colour_ stays empty.
    auto start = read_remembered_background(remembered_file_);
    if (!start) start = opaque_hex_colour(configured);
    if (start) apply(*start);

    // WebKit reads the list up to the null pointer, which must stay last.
    const char* allow_list[] = {app_pages.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new_for_world(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                                                allow_list, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_in_world(content_.get(), kHandler, kWorld);
    const std::string signal = std::string("script-message-received::") + kHandler;
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_message), this);
}

// The manager can outlive this object, and a later message would then reach on_message with a
// dangling pointer.
PageBackground::~PageBackground() { g_signal_handlers_disconnect_by_data(content_.get(), this); }

void PageBackground::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<PageBackground*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    GCharPtr text(jsc_value_to_string(value));
    auto hex = opaque_hex_colour(text ? text.get() : "");
    // A body computed as rgb(18, 18, 18) becomes #121212. A report equal to the current colour
    // stops here, so it costs no repaint and no file write.
    if (!hex || *hex == self->colour_) return;
    self->apply(*hex);
    // A failed write is only logged; the new colour stays applied for this run.
    if (auto kept = remember_background(self->remembered_file_, *hex); !kept)
        std::fprintf(stderr, "[shell] %s\n", kept.error().message.c_str());
}

void PageBackground::apply(const std::string& hex) {
    GdkRGBA rgba{};
    // Parsing comes first, so text that is no colour leaves colour_, the view and the window
    // unchanged.
    if (!gdk_rgba_parse(&rgba, hex.c_str())) return;
    colour_ = hex;
    webkit_web_view_set_background_color(view_.get(), &rgba);
    const std::string css = "window { background-color: " + hex + "; }";
    gtk_css_provider_load_from_data(css_.get(), css.c_str(), static_cast<gssize>(css.size()), nullptr);
}

}  // namespace korvel::shell
