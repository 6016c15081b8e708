/*
 * Runs the commands of a plugin and answers each call through its responder. TablePlugin keeps one
 * row per command name; handle finds the row and passes the call to a raw body directly or to one
 * of the run_routed functions. Those share run_routed_with, which runs the body where the route
 * says, and differ only in how a result is sent back.
 */
#include "korvel/shell/plugin.hpp"
#include "korvel/shell/app.hpp"

#include <memory>

namespace korvel::shell {

namespace {

// A good result goes to answer, while an error result or an exception turns into a rejection. The
// App is held by reference, so it must outlive queued jobs.
template <class Body, class Answer>
void run_routed_with(Route route, Invoke call, App& app, Body body, Answer answer) {
    // std::function needs a copyable target, so the job and the call sit behind shared pointers
    // and the runtime is handed a copy of the pointer.
    auto job = std::make_shared<std::function<void()>>();
    auto shared_call = std::make_shared<Invoke>(std::move(call));
    *job = [shared_call, body = std::move(body), answer, &app] {
        Invoke& c = *shared_call;
        try {
            ArgReader args(c);
            auto result = body(args, app);
            if (result) answer(c.responder, std::move(result).value());
            else c.responder.reject(result.error().message);
        } catch (const std::exception& e) {
            c.responder.reject(e.what());
        } catch (...) {
            c.responder.reject("command " + c.command + " failed with an unknown error");
        }
    };
    switch (route) {
        // The body finishes before run_routed_with returns, so a slow one holds up the caller.
        case Route::Inline: (*job)(); break;
        case Route::Task: app.runtime().spawn([job] { (*job)(); }); break;
        case Route::Blocking: app.runtime().spawn_blocking([job] { (*job)(); }); break;
    }
}

}  // namespace

void run_routed(Route route, Invoke call, App& app, CommandBody body) {
    run_routed_with(route, std::move(call), app, std::move(body), [](Responder& r, Json value) { r.resolve(value); });
}

void run_routed_json_text(Route route, Invoke call, App& app, JsonTextCommandBody body) {
    run_routed_with(route, std::move(call), app, std::move(body),
                    [](Responder& r, std::string text) { r.resolve_json_text(std::move(text)); });
}

void run_routed_bytes(Route route, Invoke call, App& app, BytesCommandBody body) {
    run_routed_with(route, std::move(call), app, std::move(body),
                    [](Responder& r, const std::vector<std::uint8_t>& bytes) { r.resolve_bytes(bytes); });
}

// Registering a name a second time replaces its row. The name must be in the form
// short_command_name gives, since handle looks it up that way.
void TablePlugin::command(std::string name, Route route, CommandBody body) {
    rows_[std::move(name)] = Row{route, std::move(body), nullptr, nullptr};
}

void TablePlugin::bytes_command(std::string name, Route route, BytesCommandBody body) {
    rows_[std::move(name)] = Row{route, nullptr, std::move(body), nullptr};
}

void TablePlugin::raw_command(std::string name, std::function<void(Invoke&, App&)> body) {
    rows_[std::move(name)] = Row{Route::Inline, nullptr, nullptr, std::move(body)};
}

void TablePlugin::handle(Invoke call, App& app) {
    auto it = rows_.find(short_command_name(call.command));
    if (it == rows_.end()) {
        call.responder.reject("Command " + call.command + " not found");
        return;
    }
    if (it->second.raw) {
        // A raw body may move the responder away to answer later; if it throws first,
        // the call is still ours to reject with the reason.
        try {
            it->second.raw(call, app);
        } catch (const std::exception& e) {
            call.responder.reject(e.what());
        }
        return;
    }
    // The body is copied out of the row, which stays for later calls.
    if (it->second.bytes) run_routed_bytes(it->second.route, std::move(call), app, it->second.bytes);
    else run_routed(it->second.route, std::move(call), app, it->second.body);
}

}  // namespace korvel::shell
