#include "single_instance.hpp"

#include "handover.hpp"
#include "handover_server.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

namespace korvel::single_instance {

namespace {

void log_line(const std::string& line) { std::fprintf(stderr, "[single-instance] %s\n", line.c_str()); }

std::string current_folder() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

class SingleInstancePlugin final : public shell::TablePlugin {
public:
    explicit SingleInstancePlugin(SecondLaunch on_second_launch) : on_second_launch_(std::move(on_second_launch)) {}

    std::string name() const override { return "single-instance"; }

    shell::Result<void> prepare(shell::App& app) override {
        auto endpoint = endpoint_for(app.paths().runtime(), app.config().identifier);
        auto claimed = claim(endpoint);
        if (!claimed) {
            // Nobody is known to hold the profile: starting without the hand-over beats not
            // starting at all.
            log_line(claimed.error().message + "; starting without single-instance hand-over");
            return {};
        }
        if (auto* listener = std::get_if<Listener>(&*claimed)) {
            listener_.emplace(std::move(*listener));
            return {};
        }
        // Another copy runs. The arguments may carry a sign-in token, so none is ever logged.
        auto sent = send(endpoint.socket, Handover{app.launch().argv, current_folder()});
        if (!sent) {
            // A second window on the same profile would fight the first over its files, so this
            // start ends here and says why.
            return shell::make_error("another copy of " + app.config().product_name +
                                     " is running and did not take over this start: " + sent.error().message);
        }
        std::fflush(nullptr);
        // Nothing else has started yet: no display, no threads, no files to flush.
        std::_Exit(0);
    }

    shell::Result<void> initialize(shell::App& app) override {
        if (!listener_) return {};
        shell::App* target = &app;
        server_ = std::make_unique<HandoverServer>(std::move(*listener_), [target, callback = on_second_launch_](
                                                                              Handover handover) {
            // Queued rather than run here, so a start is confirmed (and ends) without waiting on
            // a busy window, and later starts are handled in the order they arrived.
            target->runtime().run_on_main([target, callback, handover = std::move(handover)] {
                if (callback) callback(*target, handover.argv, handover.cwd);
            });
        });
        listener_.reset();
        return {};
    }

    void release() {
        server_.reset();
        listener_.reset();
    }

private:
    SecondLaunch on_second_launch_;
    std::optional<Listener> listener_;
    std::unique_ptr<HandoverServer> server_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_plugin(SecondLaunch on_second_launch) {
    return std::make_unique<SingleInstancePlugin>(std::move(on_second_launch));
}

void release(shell::App& app) {
    if (auto* plugin = dynamic_cast<SingleInstancePlugin*>(app.plugin("single-instance"))) plugin->release();
}

}  // namespace korvel::single_instance
