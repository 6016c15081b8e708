// The restart's start of the new program: the same arguments, a session of its own.
#include "process_plugin.hpp"
#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace korvel::process {
namespace {

using testkit::TempHome;

// Waits up to 500 times 10 ms, about five seconds, for the file to appear.
std::string wait_for_file(const std::filesystem::path& path) {
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return TempHome::read(path);
}

TEST(Restart, StartsTheInstallsProgramWithTheSameArgumentsInItsOwnSessionAndEnds) {
    testkit::TempDir dir;
    const auto program = dir.path / "korvel";
    const auto out = dir.path / "out.txt";
    // Writes to a ".part" file and renames it when complete, so the waiting test cannot read half
    // a line. The line holds the arguments followed by the script's session id.
    TempHome::write(program, "#!/bin/sh\necho \"$@\" $(ps -o sid= -p $$) > '" + out.string() + ".part' && mv '" +
                                 out.string() + ".part' '" + out.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    bool released = false;
    int exit_code = -1;
    auto ctx = testkit::context_allowing({"process|restart"});
    // The last argument runs whatever it is given at once, so the test needs no event loop.
    auto app = std::make_unique<shell::App>(std::move(ctx),
                                            shell::LaunchOptions{{"/old/korvel", "--flag", "a folder"}, false},
                                            [](std::function<void()> fn) { fn(); });
    app->set_exit_handler([&](int code) { exit_code = code; });
    app->add_plugin(make_process_plugin(RestartTarget{program, [&](shell::App&) { released = true; }}));

    auto reply = testkit::call(*app, "plugin:process|restart");
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_TRUE(released);
    EXPECT_EQ(exit_code, 0);
    const std::string seen = wait_for_file(out);
    EXPECT_EQ(seen.rfind("--flag a folder ", 0), 0u) << seen;
    // "--flag a folder " is 6 + 1 + 8 + 1 = 16 characters long, so the session id starts at index
    // 16. It must differ from the session of the test itself.
    EXPECT_NE(std::stol(seen.substr(16)), static_cast<long>(::getsid(0))) << seen;
}

TEST(Restart, AProgramThatCannotStartIsAnError) {
    // A missing program is reported by the spawn itself, so the caller gets an error and no
    // process id.
    auto started = start_detached("/nonexistent/korvel", {});
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().message.find("cannot start /nonexistent/korvel"), std::string::npos);
}

}  // namespace
}  // namespace korvel::process
