/*
 * Works out where the application keeps its files, from the XDG variables, the home folder and
 * GLib's list of user folders. The constructor reads most of the environment once and keeps the
 * results; the accessors build on those, and base_directory picks a folder by number.
 * ensure_private_folders is the one method here that changes the disk.
 */
#include "korvel/shell/paths.hpp"

#include "korvel/shell/system_error.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korvel::shell {
namespace fs = std::filesystem;

namespace {

// Unset, empty and relative values all end in the fallback, so the result is absolute whenever the
// fallback is.
fs::path env_folder(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    // The XDG rules ignore relative values.
    if (value && *value && value[0] == '/') return fs::path(value);
    return fallback;
}

Result<void> make_private_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return make_error("could not create the folder " + dir.string() + ": " + ec.message());
    // create_directories succeeds on a folder that already exists and leaves its mode alone, so
    // the owner-only mode is set separately. Parents created on the way are not restricted.
    if (::chmod(dir.c_str(), 0700) != 0)
        return make_error("could not make the folder " + dir.string() + " private: " + shell::system_error_text(errno));
    return {};
}

}  // namespace

Paths::Paths(std::string identifier) : identifier_(std::move(identifier)) {
    // Has to come first: the three folders below fall back to places under it.
    home_ = env_folder("HOME", fs::path(g_get_home_dir()));
    // Holds the identifier already, unlike the two homes below. With XDG_DATA_HOME=/d and the
    // identifier app it is /d/app, and its parent path is the shared data folder /d.
    app_data_ = env_folder("XDG_DATA_HOME", home_ / ".local" / "share") / identifier_;
    config_home_ = env_folder("XDG_CONFIG_HOME", home_ / ".config");
    cache_home_ = env_folder("XDG_CACHE_HOME", home_ / ".cache");
}

fs::path Paths::app_config() const { return config_home_ / identifier_; }
fs::path Paths::app_cache() const { return cache_home_ / identifier_; }
fs::path Paths::app_log() const { return app_data_ / "logs"; }

// Read from the environment on each call, not kept by the constructor.
fs::path Paths::runtime() const { return env_folder("XDG_RUNTIME_DIR", fs::path(g_get_tmp_dir())); }

fs::path Paths::executable() const {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

Result<void> Paths::ensure_private_folders() const {
    if (auto r = make_private_dir(app_data_); !r) return r;
    return make_private_dir(temp());
}

std::optional<fs::path> Paths::base_directory(int directory) const {
    auto user_dir = [](GUserDirectory which) -> std::optional<fs::path> {
        // GLib gives null for a folder the user has not configured and keeps ownership of the
        // string, which is copied into the path.
        const char* dir = g_get_user_special_dir(which);
        if (!dir) return std::nullopt;
        return fs::path(dir);
    };
    switch (directory) {
        case 1: return user_dir(G_USER_DIRECTORY_MUSIC);
        case 2: return cache_home_;
        case 3: return config_home_;
        case 4: return app_data_.parent_path();
        case 5: return app_data_.parent_path();
        case 6: return user_dir(G_USER_DIRECTORY_DOCUMENTS);
        case 7: return user_dir(G_USER_DIRECTORY_DOWNLOAD);
        case 8: return user_dir(G_USER_DIRECTORY_PICTURES);
        case 9: return user_dir(G_USER_DIRECTORY_PUBLIC_SHARE);
        case 10: return user_dir(G_USER_DIRECTORY_VIDEOS);
        case 11: {
            auto exe = executable();
            // A link that could not be read comes back as an empty path, which must not turn into
            // an empty parent folder.
            if (exe.empty()) return std::nullopt;
            return exe.parent_path();
        }
        case 12: return temp();
        case 13: return app_config();
        case 14: return app_data_;
        case 15: return app_data_;
        case 16: return app_cache();
        case 17: return app_log();
        case 18: return user_dir(G_USER_DIRECTORY_DESKTOP);
        case 19: {
            auto exe = executable();
            if (exe.empty()) return std::nullopt;
            return exe.parent_path();
        }
        case 20: return app_data_.parent_path() / "fonts";
        case 21: return home_;
        case 22: return runtime();
        case 23: return user_dir(G_USER_DIRECTORY_TEMPLATES);
        default: return std::nullopt;
    }
}

}  // namespace korvel::shell
