#include "host_commands.hpp"

#include <map>
#include <string>
#include <vector>

namespace korvel::host {

using shell::ArgReader;
using shell::Json;
using shell::Result;

namespace {

Result<Json> not_yet(const std::string& command) {
    return shell::make_error("The command " + command + " is not available in this build yet; nothing was run or changed.");
}

Result<Json> run_git(const ArgReader& args, shell::App&) {
    auto cwd = args.required<std::string>("cwd");
    if (!cwd) return cwd.error();
    auto argv = args.required<std::vector<std::string>>("args");
    if (!argv) return argv.error();
    auto env = args.optional<std::map<std::string, std::string>>("env");
    if (!env) return env.error();
    return not_yet("run_git");
}

Result<Json> link_dir(const ArgReader& args, shell::App&) {
    auto link = args.required<std::string>("link");
    if (!link) return link.error();
    auto target = args.required<std::string>("target");
    if (!target) return target.error();
    return not_yet("link_dir");
}

Result<Json> unlink_dir(const ArgReader& args, shell::App&) {
    auto link = args.required<std::string>("link");
    if (!link) return link.error();
    return not_yet("unlink_dir");
}

Result<Json> run_schtasks(const ArgReader& args, shell::App&) {
    auto argv = args.required<std::vector<std::string>>("args");
    if (!argv) return argv.error();
    return not_yet("run_schtasks");
}

}  // namespace

bool host_command_handler(shell::Invoke& call, shell::App& app) {
    static const std::map<std::string, shell::CommandBody, std::less<>> kCommands{
        {"run_git", run_git}, {"link_dir", link_dir}, {"unlink_dir", unlink_dir}, {"run_schtasks", run_schtasks}};
    auto it = kCommands.find(call.command);
    if (it == kCommands.end()) return false;
    shell::run_routed(shell::Route::Inline, std::move(call), app, it->second);
    return true;
}

}  // namespace korvel::host
