#pragma once
// Runs a helper program of a test through the shell.

#include <cstdio>
#include <stdexcept>
#include <string>

namespace korvel::voice::testing {

// Runs a shell command line and answers its standard output; throws when it fails.
inline std::string run_shell(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed: " + command);
    std::string out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + out);
    return out;
}

}  // namespace korvel::voice::testing
