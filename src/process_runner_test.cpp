#include "process_runner.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

using namespace korvel::host;

namespace {

ProcessOutput sh(const std::string& script, std::vector<std::pair<std::string, std::string>> env = {}) {
    auto ran = run_process(ProcessRequest{"sh", {"-c", script}, std::nullopt, std::move(env)});
    if (!ran) throw std::runtime_error(ran.error().message);
    return *ran;
}

}  // namespace

TEST(ProcessRunner, BothOutputsAreReadTogether) {
    // A megabyte on standard error before anything on standard output: reading one pipe to
    // its end before the other would leave the child stuck on a full pipe.
    auto out = sh("head -c 1000000 /dev/zero | tr '\\0' e >&2; head -c 1000000 /dev/zero | tr '\\0' o; exit 3");
    EXPECT_EQ(out.err, std::string(1000000, 'e'));
    EXPECT_EQ(out.out, std::string(1000000, 'o'));
    EXPECT_EQ(out.code, 3);
}

TEST(ProcessRunner, TheChildHasNoInputNoTerminalAndASessionOfItsOwn) {
    EXPECT_EQ(sh("cat; echo end").out, "end\n");
    auto tty = sh("tty");
    EXPECT_NE(tty.code, 0);
    // Field 6 of /proc/PID/stat is the session; the shell leads its own.
    EXPECT_EQ(sh("set -- $(cat /proc/$$/stat); [ \"$6\" = \"$$\" ] && echo leader").out, "leader\n");
}

TEST(ProcessRunner, HostDescriptorsDoNotLeak) {
    int fd = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GT(fd, 2);
    auto out = sh("[ -e /proc/$$/fd/" + std::to_string(fd) + " ] && echo leaked || echo closed");
    ::close(fd);
    EXPECT_EQ(out.out, "closed\n");
}

TEST(ProcessRunner, EnvironmentEntriesAreSetInOrderAndNamesAreCaseSensitive) {
    auto out = sh("printf '%s|%s|%s' \"$KORVEL_A\" \"$korvel_a\" \"$KORVEL_B\"",
                  {{"KORVEL_A", "first"}, {"korvel_a", "lower"}, {"KORVEL_A", "second"}, {"KORVEL_B", "b c"}});
    EXPECT_EQ(out.out, "second|lower|b c");
    // The host's own environment is inherited.
    ::setenv("KORVEL_INHERITED", "yes", 1);
    EXPECT_EQ(sh("printf %s \"$KORVEL_INHERITED\"").out, "yes");
    ::unsetenv("KORVEL_INHERITED");
}

TEST(ProcessRunner, WhatCannotStartIsAnError) {
    struct Case {
        ProcessRequest request;
        std::string message;
    };
    const Case cases[] = {
        {{"korvel-no-such-program", {}, std::nullopt, {}}, "No such file or directory"},
        {{"sh", {"-c", "true"}, "/korvel/no/such/folder", {}}, "No such file or directory"},
        {{"sh", {"-c", "true"}, "/etc/hostname", {}}, "Not a directory"},
        {{"sh", {"-c", std::string("echo a\0b", 8)}, std::nullopt, {}}, "an argument contains a NUL character"},
        {{"sh", {"-c", "true"}, std::nullopt, {{"A=B", "x"}}},
         "the environment variable name \"A=B\" or its value is not valid"},
    };
    for (const auto& c : cases) {
        auto ran = run_process(c.request);
        ASSERT_FALSE(ran) << c.message;
        EXPECT_EQ(ran.error().message, c.message);
    }
}

TEST(ProcessRunner, ExitCodesAndSignals) {
    EXPECT_EQ(sh("exit 0").code, 0);
    EXPECT_EQ(sh("exit 255").code, 255);
    EXPECT_EQ(sh("kill -9 $$").code, 128 + SIGKILL);
}

// A process left running in the background keeps the pipes open; the answer must not wait
// for it once the child itself has ended.
TEST(ProcessRunner, ABackgroundProcessDoesNotHoldTheAnswer) {
    auto out = sh("sleep 1000 & echo $!");
    pid_t sleeper = static_cast<pid_t>(std::stol(out.out));
    EXPECT_EQ(::kill(sleeper, 0), 0);  // still running, yet we have the answer
    ::kill(sleeper, SIGKILL);
    EXPECT_EQ(out.code, 0);
}
