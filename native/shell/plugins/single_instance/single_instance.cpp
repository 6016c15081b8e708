#include "single_instance.hpp"

#include "handover.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

    ~SingleInstancePlugin() override {
        if (watch_ != 0) g_source_remove(watch_);
    }

    std::string name() const override { return "single-instance"; }

    shell::Result<void> prepare(shell::App& app) override {
        auto endpoint = endpoint_for(app.paths().runtime(), app.config().identifier);
        auto claimed = claim(endpoint);
        if (!claimed) {
            // Starting without the hand-over beats not starting at all.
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
            log_line(sent.error().message + "; starting as a copy of its own");
            return {};
        }
        std::fflush(nullptr);
        // Nothing else has started yet: no display, no threads, no files to flush.
        std::_Exit(0);
    }

    shell::Result<void> initialize(shell::App& app) override {
        if (!listener_) return {};
        app_ = &app;
        watch_ = g_unix_fd_add(listener_->fd(), G_IO_IN, &SingleInstancePlugin::on_connection, this);
        return {};
    }

private:
    static gboolean on_connection(gint fd, GIOCondition, gpointer data) {
        auto* self = static_cast<SingleInstancePlugin*>(data);
        for (;;) {
            int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) log_line(std::string("accept failed: ") + std::strerror(errno));
                break;
            }
            self->serve(shell::UniqueFd(accepted));
        }
        return G_SOURCE_CONTINUE;
    }

    // Reading waits on the peer, so it happens off the main thread; the callback runs on it.
    void serve(shell::UniqueFd connection) {
        shell::App* app = app_;
        auto shared = std::make_shared<shell::UniqueFd>(std::move(connection));
        app->runtime().spawn_blocking([app, shared, callback = on_second_launch_] {
            auto handover = receive(shared->get());
            shared->reset();
            if (!handover) {
                log_line(handover.error().message);
                return;
            }
            app->runtime().run_on_main([app, callback, handover = std::move(handover).value()] {
                if (callback) callback(*app, handover.argv, handover.cwd);
            });
        });
    }

    SecondLaunch on_second_launch_;
    std::optional<Listener> listener_;
    shell::App* app_ = nullptr;
    guint watch_ = 0;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_plugin(SecondLaunch on_second_launch) {
    return std::make_unique<SingleInstancePlugin>(std::move(on_second_launch));
}

}  // namespace korvel::single_instance
