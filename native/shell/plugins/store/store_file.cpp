#include "store_file.hpp"

#include "file_io.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace korvel::store_plugin {

using shell::make_error;
using shell::Result;

Result<void> StoreFile::reload() {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) {
        values_ = defaults_;
        return {};
    }
    auto text = fs_plugin::read_regular_file(path_);
    if (!text) return text.error();
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return make_error("Could not load the store \"" + path_.string() +
                          "\": its text is not a JSON object. The file was left as it was.");
    nlohmann::json merged = defaults_;
    for (auto& [key, value] : parsed.items()) merged[key] = std::move(value);
    values_ = std::move(merged);
    return {};
}

Result<void> StoreFile::save() const {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec)
        return make_error("Could not save the store \"" + path_.string() + "\": " + ec.message() +
                          ". The file was left as it was.");
    return fs_plugin::write_file_atomically(path_, values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace),
                                            0600);
}

Result<void> StoreFile::set(const std::string& key, nlohmann::json value) {
    values_[key] = std::move(value);
    return changed();
}

Result<bool> StoreFile::erase(const std::string& key) {
    bool had = values_.erase(key) > 0;
    if (had)
        if (auto r = changed(); !r) return r.error();
    return had;
}

Result<void> StoreFile::clear() {
    values_ = nlohmann::json::object();
    return changed();
}

Result<void> StoreFile::reset() {
    values_ = defaults_;
    return changed();
}

}  // namespace korvel::store_plugin
