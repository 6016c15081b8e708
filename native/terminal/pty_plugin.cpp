#include "pty_plugin.hpp"

#include "korvel/shell/app.hpp"
#include "pty_session_table.hpp"
#include "pty_spawn.hpp"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::terminal {

using shell::App;
using shell::ArgReader;
using shell::Json;
using shell::make_error;
using shell::Result;
using shell::Route;

namespace {

PtySessionTable& table_of(App& app) { return app.state_of<PtySessionTable>(); }

// Called once every argument has been read, so a bad argument is reported before an unknown id.
Result<std::shared_ptr<PtySession>> session_for(std::uint32_t pid, App& app) {
    auto session = table_of(app).find(pid);
    if (!session) return make_error(kUnknownSession);
    return session;
}

// For the commands whose only argument is the id.
Result<std::shared_ptr<PtySession>> session_for(const ArgReader& args, App& app) {
    auto pid = args.required<std::uint32_t>("pid");
    if (!pid) return pid.error();
    return session_for(*pid, app);
}

struct TerminalSize {
    std::uint16_t cols;
    std::uint16_t rows;
};

Result<TerminalSize> read_size(const ArgReader& args) {
    auto cols = args.required<std::uint16_t>("cols");
    if (!cols) return cols.error();
    auto rows = args.required<std::uint16_t>("rows");
    if (!rows) return rows.error();
    return TerminalSize{*cols, *rows};
}

Result<Json> spawn(const ArgReader& args, App& app) {
    SpawnRequest request;
    auto file = args.required<shell::SystemString>("file");
    if (!file) return file.error();
    auto argv = args.required<std::vector<shell::SystemString>>("args");
    if (!argv) return argv.error();
    // Read so that an ill-typed value rejects the call; a terminal here has no use for them.
    if (auto v = args.optional<std::string>("termName"); !v) return v.error();
    auto size = read_size(args);
    if (!size) return size.error();
    auto cwd = args.optional<shell::SystemString>("cwd");
    if (!cwd) return cwd.error();
    auto env = args.required<shell::EnvironmentMap>("env");
    if (!env) return env.error();
    if (auto v = args.optional<std::string>("encoding"); !v) return v.error();
    if (auto v = args.optional<bool>("handleFlowControl"); !v) return v.error();
    if (auto v = args.optional<std::string>("flowControlPause"); !v) return v.error();
    if (auto v = args.optional<std::string>("flowControlResume"); !v) return v.error();

    std::string description = *file + (cwd->has_value() && !(*cwd)->empty() ? " in " + **cwd : std::string{});
    request.file = std::move(*file);
    request.args = std::move(*argv);
    request.cols = size->cols;
    request.rows = size->rows;
    request.cwd = std::move(*cwd);
    request.env = std::move(*env);

    auto spawned = spawn_pty(request);
    if (!spawned) return spawned.error();
    auto session = PtySession::create(std::move(*spawned));
    if (!session) return session.error();  // the spawned child is killed and collected on the way out
    const std::uint32_t id = table_of(app).take_id();
    table_of(app).insert(id, std::move(*session), std::move(description));
    return Json(id);
}

// Runs on the main thread in dispatch order, so inputs are queued in the order the page sent
// them; the writing itself happens on the blocking pool.
void write(shell::Invoke& call, App& app) {
    ArgReader args(call);
    auto pid = args.required<std::uint32_t>("pid");
    if (!pid) return call.responder.reject(pid.error().message);
    auto data = args.required<std::string>("data");
    if (!data) return call.responder.reject(data.error().message);
    auto session = session_for(*pid, app);
    if (!session) return call.responder.reject(session.error().message);
    (*session)->write(app.runtime(), std::move(*data), std::move(call.responder));
}

// Output that is already waiting is read in the dispatch: a read that cannot block costs no
// more than the lookup, and it spares the round trip through the blocking pool and back to the
// main thread, which under load is most of a read's time and so sets a terminal's pace. A read
// that has to wait for output, or for an earlier read, waits on the pool.
void read(shell::Invoke& call, App& app) {
    ArgReader args(call);
    auto session = session_for(args, app);
    if (!session) return call.responder.reject(session.error().message);
    (*session)->read_in_turn(app.runtime(), std::move(call.responder));
}

Result<Json> resize(const ArgReader& args, App& app) {
    auto pid = args.required<std::uint32_t>("pid");
    if (!pid) return pid.error();
    auto size = read_size(args);
    if (!size) return size.error();
    auto session = session_for(*pid, app);
    if (!session) return session.error();
    if (auto resized = (*session)->resize(size->cols, size->rows); !resized) return resized.error();
    return Json(nullptr);
}

Result<Json> kill(const ArgReader& args, App& app) {
    auto pid = args.required<std::uint32_t>("pid");
    if (!pid) return pid.error();
    auto session = table_of(app).remove(*pid);
    if (!session) return make_error(kUnknownSession);
    session->kill(app.runtime());
    return Json(nullptr);
}

Result<Json> exitstatus(const ArgReader& args, App& app) {
    auto session = session_for(args, app);
    if (!session) return session.error();
    auto code = (*session)->wait_exit();
    if (!code) return code.error();
    return Json(*code);
}

}  // namespace

PtyPlugin::PtyPlugin() {
    command("spawn", Route::Task, spawn);
    raw_command("write", write);
    raw_command("read", read);
    command("resize", Route::Task, resize);
    command("kill", Route::Task, kill);
    command("exitstatus", Route::Blocking, exitstatus);
}

Result<void> PtyPlugin::initialize(App& app) {
    (void)app.state().manage(std::make_shared<PtySessionTable>());
    return {};
}

// The page that spawned these sessions is gone and no page can reach them again: they end,
// so no shell or agent is left running with nobody reading it.
std::vector<std::string> PtyPlugin::page_reset(App& app, const shell::PageReset& reset) {
    std::vector<std::string> ended;
    if (reset.window_label != "main") return ended;
    auto* table = app.state().try_get<PtySessionTable>();
    if (!table) return ended;
    for (auto& taken : table->take_all()) {
        taken.session->kill(app.runtime());
        ended.push_back(taken.description.empty() ? "terminal " + std::to_string(taken.id) : taken.description);
    }
    if (!ended.empty())
        std::fprintf(stderr, "[pty] ended %zu terminal session%s of the page that went away\n", ended.size(),
                     ended.size() == 1 ? "" : "s");
    return ended;
}

std::unique_ptr<shell::Plugin> make_pty_plugin() { return std::make_unique<PtyPlugin>(); }

}  // namespace korvel::terminal
