#pragma once
// The "pty" plugin: real shells for the page's terminals, through six commands
// "plugin:pty|spawn", "|write", "|read", "|resize", "|kill" and "|exitstatus".

#include "korvel/shell/plugin.hpp"

#include <memory>

namespace korvel::terminal {

inline constexpr const char* kUnknownSession = "Unavaliable pid";  // sic: the page matches this text

class PtyPlugin final : public shell::TablePlugin {
public:
    PtyPlugin();
    std::string name() const override { return "pty"; }
    // Registers the empty session table; one already registered is kept.
    shell::Result<void> initialize(shell::App& app) override;
    std::vector<std::string> page_reset(shell::App& app, const shell::PageReset& reset) override;
};

std::unique_ptr<shell::Plugin> make_pty_plugin();

}  // namespace korvel::terminal
