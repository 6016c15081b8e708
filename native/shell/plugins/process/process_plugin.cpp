/*
 * Ends or restarts the application on request. A restart drops what the old process holds, spawns
 * the program with the old arguments in a new session, and asks the app to exit only once the
 * spawn has succeeded. `start_detached` does the spawning and can be used without the plugin.
 */
#include "process_plugin.hpp"

#include "korvel/shell/app.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace korvel::process {

namespace {

using shell::Json;
using shell::make_error;
using shell::Result;

class ProcessPlugin final : public shell::TablePlugin {
public:
    explicit ProcessPlugin(RestartTarget target) : target_(std::move(target)) {
        command("exit", shell::Route::Inline, [](const shell::ArgReader& args, shell::App& app) -> Result<Json> {
            auto code = args.optional<int>("code");
            // A `code` of the wrong type is an error, while a missing one means 0.
            if (!code) return code.error();
            app.exit(code->value_or(0));
            return Json(nullptr);
        });
        command("restart", shell::Route::Inline, [this](const shell::ArgReader&, shell::App& app) -> Result<Json> {
            const auto& argv = app.launch().argv;
            // Drops argv[0], which `start_detached` fills with the new program's path. An empty
            // argv is passed on as empty, since `begin() + 1` would lie past its end.
            std::vector<std::string> arguments(argv.empty() ? argv.begin() : argv.begin() + 1, argv.end());
            if (target_.release) target_.release(app);
            auto started = start_detached(target_.program, arguments);
            if (!started) return started.error();
            app.exit(0);
            return Json(nullptr);
        });
    }

    std::string name() const override { return "process"; }

private:
    RestartTarget target_;
};

struct SpawnAttributes {
    SpawnAttributes() { posix_spawnattr_init(&value); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t value;
};

}  // namespace

Result<int> start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> owned{program.string()};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers reach into `owned`, which must not grow or change from here until the spawn.
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    // The event loop's threads may block signals; the new program starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes.value, &none);
    // The mask above takes effect only with its flag set here.
    posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // Returns the error number directly and does not set errno.
    const int failed = posix_spawn(&pid, program.c_str(), nullptr, &attributes.value, argv.data(), environ);
    if (failed != 0) return make_error("cannot start " + program.string() + ": " + std::strerror(failed));
    return static_cast<int>(pid);
}

std::unique_ptr<shell::Plugin> make_process_plugin(RestartTarget target) {
    return std::make_unique<ProcessPlugin>(std::move(target));
}

}  // namespace korvel::process
