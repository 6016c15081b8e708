#include "host_commands.hpp"

#include "fs_scope.hpp"
#include "korvel/shell/system_error.hpp"
#include "korvel/shell/utf8.hpp"
#include "process_runner.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvel::host {

using shell::ArgReader;
using shell::EnvironmentMap;
using shell::Result;
using shell::SystemString;
using shell::decode_utf8_lossy;

namespace {

namespace fs = std::filesystem;

// What every host command answers; the front end decides by `success` alone.
struct CommandOutput {
    std::string stdout_text;
    std::string stderr_text;
    int code = 0;
};

std::string json_text(const CommandOutput& output) {
    // The keys keep this order on the wire.
    nlohmann::ordered_json value;
    value["stdout"] = output.stdout_text;
    value["stderr"] = output.stderr_text;
    value["code"] = output.code;
    value["success"] = output.code == 0;
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

CommandOutput failed(std::string message) { return CommandOutput{{}, std::move(message), -1}; }
CommandOutput succeeded() { return CommandOutput{}; }

CommandOutput from_process(const ProcessOutput& process) {
    return CommandOutput{decode_utf8_lossy(process.out), decode_utf8_lossy(process.err), process.code};
}

// "a/b/" names the entry "a/b", not what it points to.
std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

Result<std::string> run_git(const ArgReader& args, shell::App&) {
    auto cwd = args.required<SystemString>("cwd");
    if (!cwd) return cwd.error();
    auto argv = args.required<std::vector<SystemString>>("args");
    if (!argv) return argv.error();
    auto env = args.optional<EnvironmentMap>("env");
    if (!env) return env.error();

    // Messages in English whatever the user's locale, so the front end can read them; and a
    // git that wants a password fails at once instead of waiting on a prompt nobody sees.
    ProcessRequest request{"git", std::move(*argv), fs::path(*cwd), {{"LC_ALL", "C"}, {"GIT_TERMINAL_PROMPT", "0"}}};
    if (*env)
        for (const auto& [name, value] : **env) request.env.emplace_back(name, value);
    auto ran = run_process(request);
    if (!ran) return json_text(failed("failed to execute git: " + ran.error().message));
    return json_text(from_process(*ran));
}

// Both ends of a link and the link that unlink_dir removes lie inside the file-system scope,
// checked by the scope of the fs plugin: a link is a way into a folder for every command
// that follows it, so one planted outside the scope (or pointing into a denied place)
// would let the page reach what the scope keeps from it.
fs_plugin::PathScope scope_of(shell::App& app) { return fs_plugin::PathScope(app.context().fs_scope, app.paths()); }

// A symbolic link to the folder stands in for a directory junction: made directly, with no
// shell between the paths and the system call, in the folder that the check opened.
Result<std::string> link_dir(const ArgReader& args, shell::App& app) {
    auto link = args.required<SystemString>("link");
    if (!link) return link.error();
    auto target = args.required<SystemString>("target");
    if (!target) return target.error();

    // A junction records its target as an absolute path; a relative one would be read
    // against the link's own folder instead.
    std::error_code ec;
    fs::path absolute_target = fs::absolute(fs::path(*target), ec);
    if (ec) return json_text(failed("link_dir failed: " + ec.message()));
    fs::path absolute_link = fs::absolute(fs::path(without_trailing_slashes(*link)), ec);
    if (ec) return json_text(failed("link_dir failed: " + ec.message()));

    const auto scope = scope_of(app);
    auto at = scope.check(absolute_link, fs_plugin::LastSegment::Keep);
    if (!at) return json_text(failed("link_dir refused: " + at.error().message));
    auto to = scope.check(absolute_target, fs_plugin::LastSegment::Follow);
    if (!to) return json_text(failed("link_dir refused: " + to.error().message));
    if (!at->folder) return json_text(failed("link_dir failed: " + shell::system_error_text(at->folder_error)));
    // The link records the target as checked, with its links already resolved.
    if (::symlinkat(to->path.c_str(), at->folder.get(), at->name.c_str()) != 0)
        return json_text(failed("link_dir failed: " + shell::system_error_text(errno)));
    return json_text(succeeded());
}

Result<std::string> unlink_dir(const ArgReader& args, shell::App& app) {
    auto link = args.required<SystemString>("link");
    if (!link) return link.error();

    std::error_code ec;
    fs::path path = fs::absolute(fs::path(without_trailing_slashes(*link)), ec);
    if (ec) return json_text(failed("unlink_dir failed: " + ec.message()));
    auto entry = scope_of(app).check(path, fs_plugin::LastSegment::Keep);
    if (!entry) return json_text(failed("unlink_dir refused: " + entry.error().message));
    if (!entry->folder) {
        if (entry->folder_error == ENOENT) return json_text(succeeded());
        return json_text(failed("unlink_dir failed: " + shell::system_error_text(entry->folder_error)));
    }
    struct stat st {};
    if (::fstatat(entry->folder.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return json_text(succeeded());
        return json_text(failed("unlink_dir failed: " + shell::system_error_text(errno)));
    }
    if (!S_ISLNK(st.st_mode)) return json_text(failed("unlink_dir refused: not a link: " + *link));
    // unlinkat() without AT_REMOVEDIR removes the link itself and fails on a folder, so even
    // a folder swapped in after the check above is never removed.
    if (::unlinkat(entry->folder.get(), entry->name.c_str(), 0) != 0 && errno != ENOENT)
        return json_text(failed("unlink_dir failed: " + shell::system_error_text(errno)));
    return json_text(succeeded());
}

Result<std::string> run_schtasks(const ArgReader& args, shell::App&) {
    auto argv = args.required<std::vector<SystemString>>("args");
    if (!argv) return argv.error();
    auto ran = run_process(ProcessRequest{"schtasks", std::move(*argv), std::nullopt, {}});
    if (!ran) return json_text(failed("schtasks failed to start: " + ran.error().message));
    return json_text(from_process(*ran));
}

}  // namespace

bool host_command_handler(shell::Invoke& call, shell::App& app) {
    static const std::map<std::string, shell::JsonTextCommandBody, std::less<>> kCommands{
        {"run_git", run_git}, {"link_dir", link_dir}, {"unlink_dir", unlink_dir}, {"run_schtasks", run_schtasks}};
    auto it = kCommands.find(call.command);
    if (it == kCommands.end()) return false;
    // Each of them waits on a program or the file system; on the main thread a slow git (a
    // push, a hook, a fetch over a bad link) would freeze every terminal and every other call
    // for its duration. The page awaits each answer before it depends on it, so the order of
    // its awaited calls is the same as before.
    shell::run_routed_json_text(kHostCommandRoute, std::move(call), app, it->second);
    return true;
}

}  // namespace korvel::host
