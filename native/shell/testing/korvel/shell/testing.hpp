#pragma once
// Helpers for tests that make calls through the dispatcher without a window.

#include "korvel/shell/app.hpp"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace korvel::testkit {

using namespace korvel::shell;

// A responder whose answer lands in a future.
inline std::pair<Responder, std::future<Reply>> recording_responder(std::string command) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    Responder responder(std::move(command), [promise](Reply reply) { promise->set_value(std::move(reply)); });
    return {std::move(responder), std::move(future)};
}

// A context whose window "main" may call the listed "NAME|COMMAND" pairs.
inline Context context_allowing(std::initializer_list<std::string> allowed) {
    Context ctx;
    ctx.config.identifier = "io.korvel.space.test";
    ctx.config.product_name = "Korvel";
    ctx.config.version = "0.3.3";
    Capability cap;
    cap.identifier = "test";
    cap.windows = {"main"};
    for (const auto& a : allowed) cap.allowed.insert(a);
    ctx.capabilities.push_back(std::move(cap));
    return ctx;
}

// Main-thread work runs at once on the posting thread: tests have no event loop.
inline std::unique_ptr<App> make_app(Context ctx) {
    return std::make_unique<App>(std::move(ctx), LaunchOptions{}, [](std::function<void()> fn) { fn(); });
}

inline Reply call(App& app, const std::string& command, Payload payload = Json::object(),
                  const std::string& window = "main") {
    auto [responder, future] = recording_responder(command);
    app.dispatch(Invoke{command, std::move(payload), std::move(responder), CallOrigin{window, ""}});
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return Reply{false, "test: no answer within 30 s"};
    return future.get();
}

// For commands that answer from the main loop: the test runs the default main context while it
// waits for the answer.
inline Reply call_in_loop(App& app, const std::string& command, Json args = Json::object()) {
    auto [responder, future] = recording_responder(command);
    app.dispatch(Invoke{command, std::move(args), std::move(responder), CallOrigin{"main", ""}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > deadline) return Reply{false, "test: no answer within 20 s"};
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return future.get();
}

// The value the page receives for a successful answer: its JSON, or the list of numbers that a
// reply of bytes turns into.
inline Json reply_value(const Reply& reply) {
    if (!reply.bytes) return Json::parse(reply.body);
    Json numbers = Json::array();
    for (unsigned char b : reply.body) numbers.push_back(b);
    return numbers;
}

// A fresh folder under /tmp, removed with everything in it when the test ends.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/korvel-test-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) throw std::runtime_error("could not make a temporary folder");
        path = made;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// The payloads (as JSON text) that a page starting to listen to `event` receives at once:
// those held since before it listened.
inline std::vector<std::string> delivered_on_listen(App& app, const std::string& event) {
    std::vector<std::string> got;
    app.events().set_deliver([&got, event](const std::string& e, const std::string& payload) {
        if (e == event) got.push_back(payload);
    });
    app.events().listen(event, 1);
    app.events().set_deliver(nullptr);
    return got;
}

}  // namespace korvel::testkit
