#pragma once
// Runs a program to its end and captures what it wrote: found on the search path, started
// with posix_spawnp in a session of its own (no controlling terminal, so nothing can wait
// for a password on one), standard input from /dev/null, and both outputs read together so
// that neither pipe can fill and stall the child.

#include "korvel/shell/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::host {

struct ProcessRequest {
    std::string program;  // a plain name is looked up on the search path
    std::vector<std::string> args;
    std::optional<std::filesystem::path> cwd;
    // Set over the host's environment in this order, by the rules of shell::child_environment:
    // a later entry replaces an earlier one of exactly the same name.
    std::vector<std::pair<std::string, std::string>> env;
};

struct ProcessOutput {
    std::string out;  // raw bytes of standard output
    std::string err;  // raw bytes of standard error
    int code = 0;     // the exit code, or 128 plus the signal that ended it
};

// Fails only when the program could not be started; the message is the system's error text.
shell::Result<ProcessOutput> run_process(const ProcessRequest& request);

}  // namespace korvel::host
