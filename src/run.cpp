#include "run.hpp"

#include "deep_link.hpp"
#include "dialog_plugin.hpp"
#include "fs_plugin.hpp"
#include "global_shortcut_plugin.hpp"
#include "invoke_handler.hpp"
#include "korvel/shell/app.hpp"
#include "korvel/shell/plugin.hpp"
#include "launch.hpp"
#include "notification_plugin.hpp"
#include "opener_plugin.hpp"
#include "process_plugin.hpp"
#include "pty_plugin.hpp"
#include "secret_plugin.hpp"
#include "single_instance.hpp"
#include "store_plugin.hpp"
#include "updater_plugin.hpp"
#include "voice_state.hpp"

#include <memory>
#include <string>

namespace korvel::host {

namespace {

// A plugin slot whose commands arrive with later work: every call to it is answered
// "Command {} not found" until then.
class PendingPlugin final : public shell::TablePlugin {
public:
    explicit PendingPlugin(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }

private:
    std::string name_;
};

}  // namespace

void assemble(shell::Builder& builder) {
    // The shell initialises plugins in this order; the single-instance plugin must be first.
    builder.plugin(single_instance::make_plugin(on_second_launch));
    builder.plugin(terminal::make_pty_plugin());
    builder.plugin(opener::make_shell_plugin());
    builder.plugin(opener::make_opener_plugin());
    builder.plugin(shell::make_dialog_plugin());
    builder.plugin(fs_plugin::make_fs_plugin());
    builder.plugin(store_plugin::make_store_plugin());
    builder.plugin(notification::make_notification_plugin());
    builder.plugin(std::make_unique<deep_link::DeepLinkPlugin>());
    builder.plugin(global_shortcut::make_global_shortcut_plugin());
    // An update replaces the folder this program was started from; a restart starts the
    // program of that folder, which after an update is the new one.
    const updater::InstallLocation install = updater::running_install();
    builder.plugin(process::make_process_plugin(
        process::RestartTarget{install.folder / install.executable, single_instance::release}));
    builder.plugin(updater::make_updater_plugin(install));
    // Beyond the twelve: the sign-in token's place in the desktop's credential store.
    builder.plugin(secret::make_secret_plugin());
    builder.manage(std::make_shared<voice::VoiceState>());
    builder.invoke_handler(invoke_handler);
    builder.on_window_event(on_window_event);
    builder.setup(setup_hook);
}

void run(int argc, char** argv) {
    shell::Builder builder;
    assemble(builder);
    builder.run(shell::generate_context, argc, argv);
}

}  // namespace korvel::host
