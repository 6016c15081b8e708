#pragma once
// One key-value store kept as a JSON object in a file below a folder of its own (the
// application-data folder). The file is reached beneath that folder without following any
// link, so a link planted on the way can never make a store read or write elsewhere. Not
// thread-safe: the store plugin serialises access.

#include "korvel/shell/result.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace korvel::store_plugin {

class StoreFile {
public:
    // `relative` is a plain relative path: no "." or "..", not absolute.
    StoreFile(std::filesystem::path root, std::filesystem::path relative, nlohmann::json defaults, bool auto_save)
        : root_(std::move(root)),
          relative_(std::move(relative)),
          path_(root_ / relative_),
          defaults_(std::move(defaults)),
          values_(defaults_),
          auto_save_(auto_save) {}

    // Reads the file over the defaults; a missing file leaves the defaults. A file that is not
    // a JSON object fails and leaves the values as they were.
    shell::Result<void> reload();
    // Writes the whole store atomically with mode 0600: the values may hold secrets.
    shell::Result<void> save() const;

    const nlohmann::json& values() const { return values_; }
    const std::filesystem::path& path() const { return path_; }

    // The changing operations save at once when the store saves automatically.
    shell::Result<void> set(const std::string& key, nlohmann::json value);
    shell::Result<bool> erase(const std::string& key);
    shell::Result<void> clear();
    shell::Result<void> reset();

private:
    shell::Result<void> changed() const { return auto_save_ ? save() : shell::Result<void>{}; }

    std::filesystem::path root_;
    std::filesystem::path relative_;
    std::filesystem::path path_;
    nlohmann::json defaults_;
    nlohmann::json values_;
    bool auto_save_;
};

}  // namespace korvel::store_plugin
