/*
 * Routes the calls of pages to plugins or to a single handler for other commands, and owns the
 * plugins and windows. A plugin call has to be granted by the capabilities of the window it came
 * from before its plugin is even looked up. Events are emitted through the task runtime on the
 * main thread, and a page reset runs through the plugins so that they can report what ended. The
 * window event and exit handlers are optional: without them those calls do nothing.
 */
#include "korvel/shell/app.hpp"

#include "korvel/shell/main_thread.hpp"

namespace korvel::shell {

// The identifier is read from context_, since the parameter has been moved from by then. This
// needs context_ to be declared before paths_, as members are initialized in declaration order.
App::App(Context context, LaunchOptions launch, TaskRuntime::MainPoster post_to_main)
    : context_(std::move(context)),
      launch_(std::move(launch)),
      paths_(context_.config.identifier),
      runtime_(std::move(post_to_main)) {
    // The application is made on the thread that then runs its event loop.
    main_thread::adopt_current();
}

App::~App() = default;

void App::emit(std::string event, Json payload) {
    // The task owns the event and its payload, but holds the App by a plain pointer, so the App
    // must still exist when it runs.
    runtime_.run_on_main(
        [this, event = std::move(event), payload = std::move(payload)] { events_.emit(event, payload); });
}

void App::add_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

Plugin* App::plugin(const std::string& name) const {
    for (const auto& p : plugins_)
        if (p->name() == name) return p.get();
    return nullptr;
}

// A denial in one capability outweighs a grant in another, whatever their order: it returns at
// once, while a grant only sets a flag. A window that no capability names gets nothing.
bool App::allowed(const std::string& window_label, const std::string& plugin, const std::string& command) const {
    const std::string key = plugin + "|" + command;
    bool allow = false;
    for (const auto& capability : context_.capabilities) {
        bool for_window = false;
        for (const auto& w : capability.windows) for_window = for_window || w == window_label;
        if (!for_window) continue;
        if (capability.denied.contains(key)) return false;
        allow = allow || capability.allowed.contains(key);
    }
    return allow;
}

void App::dispatch(Invoke call) {
    // A copy, so the messages below do not depend on what the handler does to the call.
    const std::string name = call.command;
    if (name.starts_with("plugin:")) {
        // For "plugin:pty|read", the 7 characters of the prefix go, the bar is at 3, and the
        // plugin is "pty" and the command "read".
        std::string_view rest = std::string_view(name).substr(7);
        auto bar = rest.find('|');
        if (bar == std::string_view::npos) {
            call.responder.reject("Command " + name + " not found");
            return;
        }
        std::string plugin_name(rest.substr(0, bar));
        std::string command(rest.substr(bar + 1));
        // Checked before the lookup, so a plugin that is neither granted nor present is answered
        // with "not allowed", not "not found".
        if (!allowed(call.origin.window_label, plugin_name, command)) {
            call.responder.reject("Command " + name + " not allowed by ACL");
            return;
        }
        Plugin* target = plugin(plugin_name);
        if (!target) {
            call.responder.reject("Command " + name + " not found");
            return;
        }
        target->handle(std::move(call), *this);
        return;
    }
    // True means the handler took the call, which must then not be rejected as well.
    if (invoke_handler_ && invoke_handler_(call, *this)) return;
    call.responder.reject("Command " + name + " not found");
}

void App::reset_page(const PageReset& reset, const std::string& cause) {
    // Only the main window's page listens for events.
    if (reset.window_label == "main") events_.forget_listeners();
    // Plugins hear of every window's reset, but their lines reach the page only after an
    // unexpected reset of the main window.
    std::vector<std::string> ended;
    for (const auto& p : plugins_)
        for (auto& line : p->page_reset(*this, reset)) ended.push_back(std::move(line));
    if (reset.unexpected && reset.window_label == "main")
        events_.emit(kPageRecoveredEvent, Json{{"cause", cause}, {"ended", ended}});
}

void App::window_event(const WindowEvent& event) {
    if (window_event_handler_) window_event_handler_(*this, event);
}

void App::add_window(std::unique_ptr<Window> window) {
    // Read first, because the move leaves the pointer null. A window already held under this label
    // is destroyed by the assignment.
    std::string label = window->label();
    windows_[label] = std::move(window);
}

Window* App::window(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

void App::remove_window(const std::string& label) { windows_.erase(label); }

Result<void> App::open_preview_window(const PreviewWindowRequest& request) const {
    if (!preview_opener_) return make_error("windows for web pages cannot be opened yet");
    return preview_opener_(request);
}

void App::exit(int code) {
    if (exit_handler_) exit_handler_(code);
}

}  // namespace korvel::shell
