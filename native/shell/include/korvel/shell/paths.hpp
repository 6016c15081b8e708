#pragma once
// The one resolver of the application's folders, used by every plugin and command.

#include "korvel/shell/result.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace korvel::shell {

class Paths {
public:
    // Reads HOME and the XDG variables once; `identifier` names the application's folders.
    explicit Paths(std::string identifier);

    const std::filesystem::path& home() const { return home_; }
    // $XDG_DATA_HOME/<identifier>, by default ~/.local/share/<identifier>.
    const std::filesystem::path& app_data() const { return app_data_; }
    std::filesystem::path app_config() const;
    std::filesystem::path app_cache() const;
    std::filesystem::path app_log() const;
    // The private temporary folder (mode 0700) inside the application-data folder.
    std::filesystem::path temp() const { return app_data_ / "tmp"; }
    std::filesystem::path web_data() const { return app_data_ / "webview"; }
    std::filesystem::path web_cache() const { return app_cache() / "webview"; }
    // $XDG_RUNTIME_DIR, or the system temporary folder when that is unset.
    std::filesystem::path runtime() const;
    std::filesystem::path executable() const;

    // Creates the application-data folder and the private temporary folder.
    Result<void> ensure_private_folders() const;

    // The folder for a base-directory number of the path plugin; none for an unknown one.
    std::optional<std::filesystem::path> base_directory(int directory) const;

    const std::string& identifier() const { return identifier_; }

private:
    std::string identifier_;
    std::filesystem::path home_;
    std::filesystem::path app_data_;
    std::filesystem::path config_home_;
    std::filesystem::path cache_home_;
};

}  // namespace korvel::shell
