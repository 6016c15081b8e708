#pragma once
// Calls of the "pty" commands through the real dispatcher, for the plugin's tests and benchmark.

#include "korvel/shell/testing.hpp"
#include "pty_plugin.hpp"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace korvel::terminal::testing {

using shell::Json;
using shell::Reply;

inline std::unique_ptr<shell::App> pty_app() {
    auto app = testkit::make_app(
        testkit::context_allowing({"pty|spawn", "pty|write", "pty|read", "pty|resize", "pty|kill", "pty|exitstatus"}));
    app->add_plugin(make_pty_plugin());
    (void)app->plugin("pty")->initialize(*app);
    return app;
}

// The arguments the page's spawnPty sends, with the ignored keys left null.
inline Json spawn_args(const std::string& file, std::vector<std::string> args, std::uint16_t cols = 80,
                       std::uint16_t rows = 24, Json cwd = nullptr, Json env = Json::object()) {
    return Json{{"file", file},
                {"args", std::move(args)},
                {"termName", "Terminal"},
                {"cols", cols},
                {"rows", rows},
                {"cwd", std::move(cwd)},
                {"env", std::move(env)},
                {"encoding", nullptr},
                {"handleFlowControl", nullptr},
                {"flowControlPause", nullptr},
                {"flowControlResume", nullptr}};
}

// bash without start-up files, running `script`.
inline Json bash_args(const std::string& script, std::uint16_t cols = 80, std::uint16_t rows = 24) {
    return spawn_args("bash", {"--noprofile", "--norc", "-c", script}, cols, rows);
}

inline Reply pty_call(shell::App& app, const std::string& command, Json args) {
    return testkit::call(app, "plugin:pty|" + command, std::move(args));
}

// Dispatches without waiting: the answer lands in the future.
inline std::future<Reply> pty_call_async(shell::App& app, const std::string& command, Json args) {
    auto [responder, future] = testkit::recording_responder("plugin:pty|" + command);
    app.dispatch(
        shell::Invoke{"plugin:pty|" + command, std::move(args), std::move(responder), shell::CallOrigin{"main", ""}});
    return std::move(future);
}

}  // namespace korvel::terminal::testing
