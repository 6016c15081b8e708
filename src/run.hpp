#pragma once

namespace korvel::host {

// Assembles the host from its plugins, state and handlers and runs it; never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace korvel::host
