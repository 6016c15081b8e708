#pragma once

namespace korvel::shell {
class Builder;
}

namespace korvel::host {

// Registers the host's plugins, state and handlers, in their fixed order.
void assemble(shell::Builder& builder);

// Assembles the host from its plugins, state and handlers and runs it; never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace korvel::host
