// Calls from a page answered by the host the two ways the engine offers, under the traffic of a
// busy window: a few calls always waiting, most answered at once, some held for seconds, and
// quiet spells long enough for the engine to drop the JavaScript context it made the messages
// in. Prints the calls answered; a crash of the host shows as its end by a signal.
//
// usage: reply_stress <value|text|both> [seconds]
//   value: the answer is a JavaScript string made in the message's context, kept until sent
//   text:  the answer is the text of a refused message; the host keeps no context
//   both:  each mode in a process of its own, one after the other, then the text mode's count
//          as a ratio of the value mode's (the baseline)

#include "load_average.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace {

enum class Mode { Value, Text };

struct Held {
    WebKitScriptMessageReply* reply;
    JSCContext* context;  // only in value mode
    std::string answer;
};

Mode mode = Mode::Value;
long answered = 0;
int run_seconds = 0;
std::chrono::steady_clock::time_point started;
std::mt19937 random_source(7);

void send(Held* held) {
    if (mode == Mode::Value) {
        GBytes* bytes = g_bytes_new(held->answer.data(), held->answer.size());
        JSCValue* value = jsc_value_new_string_from_bytes(held->context, bytes);
        webkit_script_message_reply_return_value(held->reply, value);
        g_object_unref(value);
        g_bytes_unref(bytes);
        g_object_unref(held->context);
    } else {
        webkit_script_message_reply_return_error_message(held->reply, held->answer.c_str());
    }
    webkit_script_message_reply_unref(held->reply);
    delete held;
    ++answered;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    char* text = jsc_value_to_string(value);
    // "<hold ms>:<answer length>"
    long hold = std::strtol(text, nullptr, 10);
    const char* colon = std::strchr(text, ':');
    std::size_t length = colon ? std::strtoul(colon + 1, nullptr, 10) : 16;
    g_free(text);
    auto* held = new Held{webkit_script_message_reply_ref(reply),
                          mode == Mode::Value ? JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))) : nullptr,
                          std::string(length, 'A' + static_cast<char>(random_source() % 26))};
    g_timeout_add(
        static_cast<guint>(hold),
        [](gpointer data) -> gboolean {
            send(static_cast<Held*>(data));
            return G_SOURCE_REMOVE;
        },
        held);
    return TRUE;
}

// Four readers that keep one call waiting each, like terminals reading their output (held for
// up to fifteen seconds), and eight callers answered at once; every half minute the page is
// quiet for twelve seconds but for the waiting readers.
constexpr const char* kPage = R"HTML(<!doctype html><body><script>
const port = window.webkit.messageHandlers.stress;
let quietUntil = 0;
setInterval(() => { quietUntil = Date.now() + 12000; }, 30000);
async function caller(reader) {
  for (;;) {
    if (!reader) while (Date.now() < quietUntil) await new Promise((r) => setTimeout(r, 200));
    const hold = reader ? Math.floor(Math.random() * 15000) : 0;
    const length = Math.random() < 0.5 ? 5464 : 1 + Math.floor(Math.random() * 300);
    try { await port.postMessage(hold + ":" + length); } catch (e) { void e.message; }
  }
}
for (let n = 0; n < 12; n++) caller(n < 4);
</script></body>)HTML";

// The run is timed from the page's load on: a busy machine may take seconds to load it.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    started = std::chrono::steady_clock::now();
    g_timeout_add_seconds(
        static_cast<guint>(run_seconds),
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// One mode in a process of its own: its printout passed on, and the calls it answered, or
// nothing when it failed (a crash of the host included).
std::optional<long> run_mode(const char* name, const std::string& seconds) {
    std::string self = "/proc/self/exe";
    std::string mode_name = name;
    char* child_argv[] = {self.data(), mode_name.data(), const_cast<char*>(seconds.c_str()), nullptr};
    gchar* out = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, child_argv, nullptr, G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr, &out, nullptr,
                      &wait_status, &error)) {
        std::fprintf(stderr, "reply_stress: could not start the %s mode: %s\n", name, error->message);
        g_error_free(error);
        return std::nullopt;
    }
    std::string printed = out ? out : "";
    g_free(out);
    std::fputs(printed.c_str(), stdout);
    if (!g_spawn_check_wait_status(wait_status, &error)) {
        std::printf("mode %s: the host ended badly: %s\n", name, error->message);
        g_error_free(error);
        return std::nullopt;
    }
    const std::string marker = " calls answered";
    std::size_t at = printed.rfind(marker);
    if (at == std::string::npos) return std::nullopt;
    std::size_t start = printed.find_last_of(' ', at - 1);
    return std::strtol(printed.c_str() + (start == std::string::npos ? 0 : start + 1), nullptr, 10);
}

int run_both(const std::string& seconds) {
    std::optional<long> value = run_mode("value", seconds);
    std::optional<long> text = run_mode("text", seconds);
    if (!value || !text) return 1;
    if (*value == 0) {
        std::printf("reply_stress: the value mode answered no call, so there is nothing to compare with\n");
        return 1;
    }
    std::printf("reply_stress: text mode %ld calls answered, value mode %ld: %.2fx the value mode's count\n", *text,
                *value, static_cast<double>(*text) / static_cast<double>(*value));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool both = argc >= 2 && std::strcmp(argv[1], "both") == 0;
    if (argc < 2 || (!both && std::strcmp(argv[1], "value") != 0 && std::strcmp(argv[1], "text") != 0)) {
        std::fprintf(stderr, "usage: reply_stress <value|text|both> [seconds]\n");
        return 2;
    }
    int seconds = argc > 2 ? std::atoi(argv[2]) : 120;
    if (both) {
        std::printf("reply_stress: both modes for %d s each, load average %s\n", seconds, load_average().c_str());
        std::fflush(stdout);
        return run_both(std::to_string(seconds));
    }
    mode = std::strcmp(argv[1], "value") == 0 ? Mode::Value : Mode::Text;
    std::printf("reply_stress: mode %s for %d s, load average %s\n", argv[1], seconds, load_average().c_str());
    std::fflush(stdout);
    if (!gtk_init_check(&argc, &argv)) return 101;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "stress", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::stress", G_CALLBACK(on_message), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    run_seconds = seconds;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://127.0.0.1/");
    gtk_widget_show_all(window);
    gtk_main();
    double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("mode %s: %.0f s, %ld calls answered, host alive at the end\n", mode == Mode::Value ? "value" : "text",
                ran, answered);
    std::fflush(stdout);
    std::_Exit(0);
}
