/*
 * Shows GTK dialogs for the page's message, open and save calls and answers each call later, from
 * a signal handler. A command reads its arguments first and rejects bad ones before a dialog
 * exists, so there is nothing to undo. It then builds the dialog, moves the call's responder into
 * a PendingAnswer on the heap, hands that to the "response" signal and returns with the dialog
 * still open. The handler resolves the responder, and GTK frees the PendingAnswer along with the
 * signal connection.
 */
#include "dialog_plugin.hpp"

#include "korvel/shell/app.hpp"
#include "korvel/shell/gobject_ptr.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel::shell {

namespace {

// Without the bridge object the page keeps the browser's own alert and confirm. A missing message
// becomes an empty text and not the word "undefined". A failed confirm counts as a refusal, and a
// failed alert is dropped, so neither leaves an unhandled rejection in the page.
constexpr const char* kPageScript = R"JS((function () {
  var ipc = window.__KORVEL_IPC__;
  if (!ipc) return;
  window.alert = function (message) {
    ipc.invoke("plugin:dialog|message", { message: String(message === undefined ? "" : message), kind: "info" })
      .catch(function () {});
  };
  // Answers asynchronously: callers await it.
  window.confirm = function (message) {
    return ipc.invoke("plugin:dialog|message", {
      message: String(message === undefined ? "" : message), kind: "warning", buttons: "okCancel"
    }).then(function (answer) { return answer === true; }, function () { return false; });
  };
})();
)JS";

struct Filter {
    std::string name;
    std::vector<std::string> extensions;
};

// Lenient about shape: filters that are absent or not a list give no filters, and items that are
// not objects or extensions that are not strings are skipped.
Result<std::vector<Filter>> read_filters(const ArgReader& args) {
    auto raw = args.optional<Json>("filters");
    if (!raw) return raw.error();
    std::vector<Filter> filters;
    // Two layers are unwrapped here: the Result, checked above, and the optional inside it, which
    // must be tested before the second dereference.
    if (!raw->has_value() || !(*raw)->is_array()) return filters;
    for (const auto& f : **raw) {
        if (!f.is_object()) continue;
        Filter filter;
        filter.name = f.value("name", "");
        if (f.contains("extensions") && f["extensions"].is_array())
            for (const auto& e : f["extensions"])
                if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
        filters.push_back(std::move(filter));
    }
    return filters;
}

// Null when the calling window is gone; GTK then shows the dialog without a parent.
GtkWindow* parent_of(App& app, const Invoke& call) {
    Window* window = app.window(call.origin.window_label);
    return window ? static_cast<GtkWindow*>(window->native_handle()) : nullptr;
}

// The call's responder lives with the dialog: it answers on the user's response, and a
// dialog that goes away without one (its window destroyed) rejects the call when freed.
struct PendingAnswer {
    Responder responder;
    // Decides whether a file choice is answered with a list or a single path; message boxes leave
    // it false.
    bool multiple = false;
};

// Takes ownership of pending: the closure's destroy function deletes it when the connection goes,
// so neither the callers nor the callbacks may.
void connect_response(gpointer dialog, GCallback callback, PendingAnswer* pending) {
    g_signal_connect_data(
        dialog, "response", callback, pending,
        [](gpointer data, GClosure*) { delete static_cast<PendingAnswer*>(data); }, GConnectFlags(0));
}

// Closing the box without a button sends a response that is neither OK nor Yes, and so answers
// false.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingAnswer*>(data);
    // Resolved before the destroy, which drops the connection that owns pending.
    pending->responder.resolve(Json(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES));
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(Invoke& call, App& app) {
    ArgReader args(call);
    auto message = args.required<std::string>("message");
    if (!message) return call.responder.reject(message.error().message);
    auto title = args.optional<std::string>("title");
    auto kind = args.optional<std::string>("kind");
    auto buttons = args.optional<std::string>("buttons");
    auto ok_label = args.optional<std::string>("okLabel");
    auto cancel_label = args.optional<std::string>("cancelLabel");
    // Must come before the value_or calls below, which reach into these results and need them to
    // hold a value.
    for (const auto* r : {&title, &kind, &buttons, &ok_label, &cancel_label})
        if (!*r) return call.responder.reject(r->error().message);

    // A kind that is absent or not recognised is shown as information.
    GtkMessageType type = GTK_MESSAGE_INFO;
    if (kind->value_or("") == "warning") type = GTK_MESSAGE_WARNING;
    else if (kind->value_or("") == "error") type = GTK_MESSAGE_ERROR;
    std::string which = buttons->value_or("ok");

    // The message is passed through "%s", so that a text such as "100% sure" is not read as a
    // format. With buttons other than "ok" the box is a question, whatever its kind.
    GtkWidget* dialog = gtk_message_dialog_new(parent_of(app, call),
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               which == "ok" ? type : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                               message->c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title->value_or(app.config().product_name).c_str());
    // The refusing button is added first and so stands before the accepting one, which is the
    // default for Enter. An underscore in a label marks its shortcut letter, also in labels sent
    // by the page.
    if (which == "yesNo") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label->value_or("_No").c_str(), GTK_RESPONSE_NO);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label->value_or("_Yes").c_str(), GTK_RESPONSE_YES);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    } else if (which == "okCancel") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label->value_or("_Cancel").c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label->value_or("_OK").c_str(), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    } else {
        // Any other value ends up here too, with one button and no use for cancelLabel.
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label->value_or("_OK").c_str(), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    // From here on the answer belongs to the dialog, as the responder has been moved out of the
    // call. The handler is connected before the dialog is shown, so no response can be missed.
    connect_response(dialog, G_CALLBACK(on_message_response), new PendingAnswer{std::move(call.responder)});
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // The reference the dialog was made with, given back once it has answered.
    GObjectPtr<GtkNativeDialog> made(dialog);
    auto* pending = static_cast<PendingAnswer*>(data);
    // Stays null unless the user accepts, which tells the page that nothing was chosen.
    Json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        // The caller owns both the list and its strings: GCharPtr frees each name in the loop, and
        // g_slist_free the cells after it.
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        Json paths = Json::array();
        for (GSList* f = files; f; f = f->next) {
            GCharPtr name(static_cast<char*>(f->data));
            paths.push_back(name.get());
        }
        g_slist_free(files);
        // With multiple set, a single pick is still a list of one, so the page can rely on the
        // shape it asked for.
        if (pending->multiple) answer = paths;
        else if (!paths.empty()) answer = paths[0];
    }
    pending->responder.resolve(answer);
}

void show_chooser(Invoke& call, App& app, bool save) {
    ArgReader args(call);
    auto title = args.optional<std::string>("title");
    auto default_path = args.optional<SystemString>("defaultPath");
    auto directory = args.optional<bool>("directory");
    auto multiple = args.optional<bool>("multiple");
    for (const auto* r : {&title, &default_path})
        if (!*r) return call.responder.reject(r->error().message);
    // The bool results are of another type than the strings and need a loop of their own.
    for (const auto* r : {&directory, &multiple})
        if (!*r) return call.responder.reject(r->error().message);
    auto filters = read_filters(args);
    if (!filters) return call.responder.reject(filters.error().message);

    // Saving always names a file, so directory is ignored there.
    bool pick_folder = !save && directory->value_or(false);
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                       : (pick_folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN);
    std::string fallback_title = save ? "Save" : (pick_folder ? "Choose a folder" : "Open");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title->value_or(fallback_title).c_str(),
                                                               parent_of(app, call), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (!save) gtk_file_chooser_set_select_multiple(chooser, multiple->value_or(false));
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // An existing folder is simply opened. For saving, "/tmp/out/a.txt" opens "/tmp/out" if that
    // exists and suggests "a.txt", which need not exist; for opening, the file itself is selected.
    if (default_path->has_value() && !(*default_path)->empty()) {
        const std::string& path = **default_path;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else if (save) {
            GCharPtr dir(g_path_get_dirname(path.c_str()));
            GCharPtr base(g_path_get_basename(path.c_str()));
            if (g_file_test(dir.get(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir.get());
            gtk_file_chooser_set_current_name(chooser, base.get());
        } else {
            gtk_file_chooser_set_filename(chooser, path.c_str());
        }
    }
    for (const auto& f : *filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        // Extensions are expected without a dot: "png" becomes the pattern "*.png".
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    // The flag excludes saving, just as the chooser's own setting does above, so a save is
    // answered with a single path.
    connect_response(dialog, G_CALLBACK(on_chooser_response),
                     new PendingAnswer{std::move(call.responder), !save && multiple->value_or(false)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class DialogPlugin final : public TablePlugin {
public:
    // The handlers get the Invoke itself, which lets them move its responder out and answer after
    // they have returned. Open and save share one function and differ in the last argument.
    DialogPlugin() {
        raw_command("message", [](Invoke& call, App& app) { show_message(call, app); });
        raw_command("open", [](Invoke& call, App& app) { show_chooser(call, app, false); });
        raw_command("save", [](Invoke& call, App& app) { show_chooser(call, app, true); });
    }
    std::string name() const override { return "dialog"; }
    std::string page_script() const override { return kPageScript; }
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace korvel::shell
