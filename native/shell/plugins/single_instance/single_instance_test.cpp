#include "single_instance.hpp"

#include "handover.hpp"
#include "korvel/shell/testing.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace korvel;
using korvel::testkit::TempDir;

namespace {

// The single-instance guard lives in the runtime folder, which the app reads when it is made.
struct RuntimeFolder {
    TempDir dir;
    std::optional<std::string> saved;
    RuntimeFolder() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved = old;
        ::setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    }
    ~RuntimeFolder() { saved ? ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR"); }
};

std::unique_ptr<shell::App> app_with(std::vector<std::string> argv, single_instance::SecondLaunch on_second_launch) {
    auto app = std::make_unique<shell::App>(testkit::context_allowing({}), shell::LaunchOptions{std::move(argv), false},
                                            [](std::function<void()> fn) { fn(); });
    app->add_plugin(single_instance::make_plugin(std::move(on_second_launch)));
    return app;
}

struct Outcome {
    int code = -1;
    std::string error;  // what a start that cannot go on says
};

// A second start of the program, as its own process: the plugin ends it with 0 once the
// running copy took its arguments; otherwise start-up fails with the plugin's message, as the
// builder does, before any display is opened.
Outcome second_start(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        auto app = app_with(argv, nullptr);
        auto prepared = app->plugin("single-instance")->prepare(*app);
        if (prepared) ::_exit(3);  // it went on as the only copy
        (void)!::write(pipe_fds[1], prepared.error().message.data(), prepared.error().message.size());
        ::_exit(shell::kStartupFailureExitCode);
    }
    ::close(pipe_fds[1]);
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        // The running copy serves the hand-over from its main loop, here in the parent.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    Outcome outcome;
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        outcome.error.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    return outcome;
}

std::vector<std::string> program_with(int count, std::size_t size) {
    std::vector<std::string> argv{"/usr/bin/korvel"};
    for (int i = 0; i < count; ++i) argv.push_back(std::string(size, static_cast<char>('a' + i % 26)));
    return argv;
}

}  // namespace

TEST(SingleInstance, LongArgumentListsHandOverWithinTheCapAndEndTheStartBeyondIt) {
    RuntimeFolder runtime;
    std::vector<std::vector<std::string>> launches;
    auto running = app_with({"/usr/bin/korvel"}, [&](shell::App&, const std::vector<std::string>& argv,
                                                     const std::string&) { launches.push_back(argv); });
    auto* plugin = running->plugin("single-instance");
    ASSERT_TRUE(plugin->prepare(*running));
    ASSERT_TRUE(plugin->initialize(*running));

    struct Case {
        std::string what;
        std::vector<std::string> argv;
        bool handed_over;
    };
    const Case cases[] = {
        {"twelve arguments of 100 KB (1.2 MB)", program_with(12, 100000), true},
        {"fifty arguments of 100 KB (5 MB)", program_with(50, 100000), false},
        {"a plain folder afterwards", {"/usr/bin/korvel", "/srv/project"}, true},
    };
    for (const auto& c : cases) {
        const std::size_t before = launches.size();
        Outcome outcome = second_start(c.argv);
        if (c.handed_over) {
            EXPECT_EQ(outcome.code, 0) << c.what << ": " << outcome.error;
            ASSERT_EQ(launches.size(), before + 1) << c.what;
            EXPECT_EQ(launches.back(), c.argv) << c.what;
        } else {
            EXPECT_EQ(outcome.code, shell::kStartupFailureExitCode) << c.what;
            EXPECT_NE(outcome.error.find("another copy of Korvel is running and did not take over this start"),
                      std::string::npos)
                << outcome.error;
            EXPECT_NE(outcome.error.find("more than the running copy takes"), std::string::npos) << outcome.error;
            EXPECT_EQ(launches.size(), before) << c.what;
        }
    }
    // The first copy still holds the profile: nobody else took the lock.
    auto endpoint = single_instance::endpoint_for(running->paths().runtime(), running->config().identifier);
    auto claimed = single_instance::claim(endpoint);
    ASSERT_TRUE(claimed);
    EXPECT_TRUE(std::holds_alternative<single_instance::RunningCopy>(*claimed));
}
