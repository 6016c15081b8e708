#pragma once
// The deep-link plugin: a start (or a second launch) whose single argument is a link of one
// of the application's schemes makes that link the current one and announces it to the page.

#include "korvel/shell/app.hpp"

#include <optional>
#include <string>
#include <vector>

namespace korvel::deep_link {

// The event that announces a new link; its payload is the list of current links.
inline constexpr const char* kLinkEvent = "korvel://deep-link";

// Whether `arg` parses as a URL whose scheme is one of `schemes` (letter case ignored).
bool is_link_of(const std::string& arg, const std::vector<std::string>& schemes);

class DeepLinkPlugin final : public shell::TablePlugin {
public:
    DeepLinkPlugin();

    std::string name() const override { return "deep-link"; }
    shell::Result<void> initialize(shell::App& app) override;

    // Takes a start's arguments, the program path first. Only exactly one argument after the
    // path that is a link of a configured scheme counts. Returns whether a link was announced.
    bool take_arguments(shell::App& app, const std::vector<std::string>& argv);

    const std::optional<std::vector<std::string>>& current() const { return current_; }

private:
    // Read and written on the main thread only.
    std::optional<std::vector<std::string>> current_;
};

// The registered plugin, or null when the application has none.
DeepLinkPlugin* find(shell::App& app);

}  // namespace korvel::deep_link
