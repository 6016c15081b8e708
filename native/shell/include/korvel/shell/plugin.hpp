#pragma once
// A plugin: a named group of commands "plugin:NAME|COMMAND", with optional start-up work
// and a script for the application's page.

#include "korvel/shell/args.hpp"
#include "korvel/shell/invoke.hpp"
#include "korvel/shell/result.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvel::shell {

class App;

// The page of a window started over: it was loaded again, or its process ended (a crash, out
// of memory, killed) and the page is being brought back.
struct PageReset {
    std::string window_label;
    bool unexpected = false;  // the page's process ended without being asked to
};

// Where a command runs: inside the dispatch on the main thread, as a task on the
// runtime's workers, or on the pool for blocking work.
enum class Route { Inline, Task, Blocking };

class Plugin {
public:
    virtual ~Plugin() = default;

    virtual std::string name() const = 0;

    // Before a display is opened; nothing of GTK may be used here. Plugins run this in
    // registration order, so the single-instance plugin can hand over and end a second copy
    // before anything else starts.
    virtual Result<void> prepare(App&) { return {}; }
    // After the display is open and before the event loop runs, in registration order.
    virtual Result<void> initialize(App&) { return {}; }
    // Injected into the top frame of the application's page before any page script.
    virtual std::string page_script() const { return {}; }
    // Called on the main thread for every call that the grants allow. The plugin answers
    // the call exactly once; an unknown command is answered "Command {} not found".
    virtual void handle(Invoke call, App& app) = 0;
    // The page of a window has gone: it started loading afresh or its web process ended.
    // What the plugin holds for that page (watches, sessions, subscriptions) has nobody to
    // release it any more: the plugin ends it, on the main thread, and names each thing whose
    // end the user should hear of in one short line for the page that comes next.
    virtual std::vector<std::string> page_reset(App&, const PageReset&) { return {}; }
};

// Runs `body` where `route` says and answers the call with its result. A C++ exception
// thrown by the body becomes the call's rejection here and nowhere else.
using CommandBody = std::function<Result<Json>(const ArgReader& args, App& app)>;
void run_routed(Route route, Invoke call, App& app, CommandBody body);

// The same for a body that answers with JSON text it wrote itself, for a record whose keys
// must keep their order (a JSON value sorts them).
using JsonTextCommandBody = std::function<Result<std::string>(const ArgReader& args, App& app)>;
void run_routed_json_text(Route route, Invoke call, App& app, JsonTextCommandBody body);

// The same for a body whose answer is a list of bytes, sent compactly (Responder::resolve_bytes).
using BytesCommandBody = std::function<Result<std::vector<std::uint8_t>>(const ArgReader& args, App& app)>;
void run_routed_bytes(Route route, Invoke call, App& app, BytesCommandBody body);

// A plugin whose commands are rows of a table.
class TablePlugin : public Plugin {
public:
    void handle(Invoke call, App& app) override;

protected:
    void command(std::string name, Route route, CommandBody body);
    void bytes_command(std::string name, Route route, BytesCommandBody body);
    // For a command that answers on its own (for example after a native dialog closes):
    // the body moves the responder out of the call when it answers later.
    void raw_command(std::string name, std::function<void(Invoke&, App&)> body);

private:
    struct Row {
        Route route = Route::Inline;
        CommandBody body;
        BytesCommandBody bytes;
        std::function<void(Invoke&, App&)> raw;
    };
    std::map<std::string, Row, std::less<>> rows_;
};

}  // namespace korvel::shell
