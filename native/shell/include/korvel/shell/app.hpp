#pragma once
// The running application as plugins and host code see it, and the builder that assembles it.

#include "korvel/shell/config.hpp"
#include "korvel/shell/events.hpp"
#include "korvel/shell/invoke.hpp"
#include "korvel/shell/paths.hpp"
#include "korvel/shell/plugin.hpp"
#include "korvel/shell/state.hpp"
#include "korvel/shell/task_runtime.hpp"
#include "korvel/shell/window.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvel::shell {

class App;

// Told to the page that replaces one whose process ended: {"cause": "...", "ended": ["..."]}.
inline constexpr const char* kPageRecoveredEvent = "korvel://page-recovered";

// Returns true when it took the call; an untaken call is left as it was.
using InvokeHandler = std::function<bool(Invoke& call, App& app)>;
using WindowEventHandler = std::function<void(App& app, const WindowEvent& event)>;
using SetupHook = std::function<void(App& app)>;

// A window of its own for a web page ("plugin:webview|create_webview_window"). It is no window
// of the application: it gets no bridge, no events and no grants, and goes with the process.
struct PreviewWindowRequest {
    std::string label;
    std::string url;  // admitted by `refusal_to_preview`
    std::string title;
    int width = 800;
    int height = 600;
    // The window of the sign-in page: a navigation of its own frame to a link of one of the
    // application's link schemes is no page to show but the page's answer; it goes to the
    // page as a link handed to the application (see `set_link_receiver`), and the window closes.
    bool hands_over_links = false;
};
using PreviewWindowOpener = std::function<Result<void>(const PreviewWindowRequest& request)>;
using LinkReceiver = std::function<void(const std::string& link)>;

struct LaunchOptions {
    std::vector<std::string> argv;  // as the process received them, the program path first
    bool automation = false;        // driven through WebDriver
};

class App {
public:
    App(Context context, LaunchOptions launch, TaskRuntime::MainPoster post_to_main);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const Context& context() const { return context_; }
    const AppConfig& config() const { return context_.config; }
    const Paths& paths() const { return paths_; }
    const LaunchOptions& launch() const { return launch_; }
    TaskRuntime& runtime() { return runtime_; }
    StateRegistry& state() { return state_; }
    EventHub& events() { return events_; }

    template <class T>
    T& state_of() {
        T* value = state_.try_get<T>();
        if (!value) throw std::logic_error("state for type '" + readable_type_name(typeid(T)) + "' is not managed");
        return *value;
    }

    // Announces an event to the page. Safe from any thread.
    void emit(std::string event, Json payload);

    // Every call from the page passes here, on the main thread.
    void dispatch(Invoke call);

    void add_plugin(std::unique_ptr<Plugin> plugin);
    Plugin* plugin(const std::string& name) const;
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
    void set_invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); }
    void set_window_event_handler(WindowEventHandler handler) { window_event_handler_ = std::move(handler); }
    void window_event(const WindowEvent& event);

    void add_window(std::unique_ptr<Window> window);
    Window* window(const std::string& label) const;
    void remove_window(const std::string& label);
    std::size_t window_count() const { return windows_.size(); }

    // Installed by the windowing side once it can make windows; until then opening fails.
    void set_preview_window_opener(PreviewWindowOpener opener) { preview_opener_ = std::move(opener); }
    Result<void> open_preview_window(const PreviewWindowRequest& request) const;

    // Where a link that a window of the sign-in page was sent to goes, as a link handed to the
    // application at a second launch would. Without a receiver the link is dropped.
    void set_link_receiver(LinkReceiver receiver) { link_receiver_ = std::move(receiver); }
    void receive_link(const std::string& link) const {
        if (link_receiver_) link_receiver_(link);
    }

    // The page of a window started over (it loaded afresh or its process ended): its
    // listeners go, every plugin ends what that page started (in registration order), and
    // when its process ended unexpectedly the next page hears about it once through
    // kPageRecoveredEvent. Main thread only.
    void reset_page(const PageReset& reset, const std::string& cause = {});

    // Ends the event loop; the process then exits with `code`.
    void exit(int code);
    void set_exit_handler(std::function<void(int)> handler) { exit_handler_ = std::move(handler); }

    // Whether the grants let `window_label` call "plugin:NAME|COMMAND".
    bool allowed(const std::string& window_label, const std::string& plugin, const std::string& command) const;

private:
    Context context_;
    LaunchOptions launch_;
    Paths paths_;
    TaskRuntime runtime_;
    StateRegistry state_;
    EventHub events_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::map<std::string, std::unique_ptr<Window>> windows_;
    InvokeHandler invoke_handler_;
    WindowEventHandler window_event_handler_;
    PreviewWindowOpener preview_opener_;
    LinkReceiver link_receiver_;
    std::function<void(int)> exit_handler_;
};

// Assembles the application and runs it. Every failure of start-up ends the process with
// exit code 101 after one line on standard error.
class Builder {
public:
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    template <class T>
    Builder& manage(std::shared_ptr<T> value) {
        managed_.push_back([value](StateRegistry& registry) { return registry.manage<T>(value); });
        return *this;
    }
    Builder& invoke_handler(InvokeHandler handler);
    Builder& on_window_event(WindowEventHandler handler);
    Builder& setup(SetupHook hook);

    [[noreturn]] void run(Context (*make_context)(), int argc, char** argv);

    // Hands what has been assembled to `app`, as `run` does: the plugins in registration order
    // followed by the shell's own, the managed state, the command handler and the window-event
    // listener. The setup hook stays with the builder. Fails when a type of state is managed twice.
    Result<void> install(App& app);

    // What has been assembled so far, in registration order.
    std::vector<std::string> plugin_names() const;
    std::size_t managed_count() const { return managed_.size(); }

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<std::function<Result<void>(StateRegistry&)>> managed_;
    InvokeHandler invoke_handler_;
    WindowEventHandler window_event_handler_;
    SetupHook setup_;
};

// The exit code of every start-up failure.
inline constexpr int kStartupFailureExitCode = 101;

}  // namespace korvel::shell
