/*
 * Checks the merged environment and the program lookup with tables of cases, each labelled with
 * the rule it shows. The environment cases go through a helper that builds the null-terminated
 * array terminal_environment reads and unwraps its result. Whole lists are compared, so the order
 * of the entries matters as much as their content.
 */
#include "terminal_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace korvel::terminal;

namespace {

std::vector<std::string> environment_of(std::vector<const char*> host,
                                        const std::map<std::string, std::string>& entries) {
    // The list ends with a null pointer, as environ does; it is added to the by-value copy, so the
    // const tables need not hold it.
    host.push_back(nullptr);
    auto environment = terminal_environment(host.data(), entries);
    // Throwing fails the test with the error's message and keeps the line below from dereferencing
    // a failed result.
    if (!environment) throw std::runtime_error(environment.error().message);
    return *environment;
}

}  // namespace

TEST(TerminalEnvironment, BaseAndEntries) {
    struct Case {
        const char* what;
        std::vector<const char*> host;
        std::map<std::string, std::string> entries;
        std::vector<std::string> expected;
    };
    // In the third case TERM=vt100 stands before COLORTERM because it replaces the default in its
    // place, while C is new and goes to the end. The last case shows that COLUMNS is dropped only
    // from the host's side: the request's own 132 stays.
    const Case cases[] = {
        {"colour terminal in the base, host order kept",
         {"HOME=/home/u", "TERM=dumb", "PATH=/bin"},
         {},
         {"HOME=/home/u", "TERM=xterm-256color", "PATH=/bin", "COLORTERM=truecolor"}},
        {"the host's terminal size is not passed on",
         {"COLUMNS=80", "A=1", "LINES=24"},
         {},
         {"A=1", "TERM=xterm-256color", "COLORTERM=truecolor"}},
        {"entries replace in place and may override the base",
         {"A=1", "B=2"},
         {{"B", "two"}, {"TERM", "vt100"}, {"C", "3"}},
         {"A=1", "B=two", "TERM=vt100", "COLORTERM=truecolor", "C=3"}},
        {"names are case-sensitive",
         {"PATH=/bin"},
         {{"Path", "/opt"}},
         {"PATH=/bin", "TERM=xterm-256color", "COLORTERM=truecolor", "Path=/opt"}},
        {"values may hold '=' and be empty; entries without '=' and repeats are dropped",
         {"X=a=b", "BROKEN", "X=second", "E="},
         {{"COLUMNS", "132"}},
         {"X=a=b", "E=", "TERM=xterm-256color", "COLORTERM=truecolor", "COLUMNS=132"}},
    };
    for (const auto& c : cases) EXPECT_EQ(environment_of(c.host, c.entries), c.expected) << c.what;
}

TEST(TerminalEnvironment, ProgramIsLookedUpOnTheMergedPath) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> environment;
        std::vector<std::string> expected;
    };
    // "/usr/bin/" must not gain a second slash, and an environment without PATH falls back to
    // three system folders.
    const Case cases[] = {
        {"each folder in order", "bash", {"PATH=/opt/bin:/usr/bin/"}, {"/opt/bin/bash", "/usr/bin/bash"}},
        {"a path is used as it stands", "./run.sh", {"PATH=/opt/bin"}, {"./run.sh"}},
        {"an absolute path too", "/bin/zsh", {"PATH=/opt/bin"}, {"/bin/zsh"}},
        {"an empty folder is the working folder", "tool", {"PATH=:/bin"}, {"tool", "/bin/tool"}},
        {"only PATH counts, not Path", "sh", {"Path=/nope"}, {"/usr/local/bin/sh", "/usr/bin/sh", "/bin/sh"}},
    };
    for (const auto& c : cases) EXPECT_EQ(program_candidates(c.file, c.environment), c.expected) << c.what;
}
