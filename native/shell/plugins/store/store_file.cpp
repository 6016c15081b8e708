/*
 * Keeps one store's values in memory and moves them to and from its JSON file. Loading and saving
 * both open the root folder first and reach the file from that descriptor. The changing operations
 * alter the values in memory first and then write them out if the store saves automatically, so
 * when that write fails the caller gets the error while the new values stay in memory.
 */
#include "store_file.hpp"

#include "file_io.hpp"
#include "korvel/shell/atomic_file.hpp"
#include "korvel/shell/system_error.hpp"
#include "korvel/shell/unique_fd.hpp"
#include "no_link_open.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace korvel::store_plugin {

using shell::make_error;
using shell::Result;

namespace {

using shell::UniqueFd;

// ELOOP gets its own words because the system's text for it speaks of too many levels of symbolic
// links, which would puzzle a user who has just one.
std::string why(int error) {
    if (error == ELOOP) return "a link is on its way";
    return shell::system_error_text(error);
}

}  // namespace

Result<void> StoreFile::reload() {
    auto failed = [&](const std::string& reason) {
        return make_error("Could not load the store \"" + path_.string() + "\": " + reason +
                          ". The file was left as it was.");
    };
    UniqueFd root(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    UniqueFd folder;
    if (root) folder = fs_plugin::open_folder_beneath(root.get(), relative_.parent_path().native(), false);
    struct stat st {};
    const std::string name = relative_.filename().string();
    // Without following links, a dangling link counts as present and cannot pass for a missing
    // file. The branch below reads errno from whichever step failed (root, sub-folder or file), so
    // put no call that may change it in between.
    if (!folder || ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            values_ = defaults_;
            return {};
        }
        return failed(why(errno));
    }
    auto text = fs_plugin::read_regular_file(folder.get(), name, path_);
    if (!text) return text.error();
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return failed("its text is not a JSON object");
    // Only top-level keys merge: defaults {"a": 1} and a file {"c": 3} give both keys, while an
    // object in the file replaces a default object whole.
    nlohmann::json merged = defaults_;
    for (auto& [key, value] : parsed.items()) merged[key] = std::move(value);
    values_ = std::move(merged);
    return {};
}

Result<void> StoreFile::save() const {
    auto failed = [&](const std::string& reason) {
        return make_error("Could not save the store \"" + path_.string() + "\": " + reason +
                          ". The file was left as it was.");
    };
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
    if (ec) return failed(ec.message());
    UniqueFd root(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) return failed(why(errno));
    UniqueFd folder = fs_plugin::open_folder_beneath(root.get(), relative_.parent_path().native(), true);
    if (!folder) return failed(why(errno));
    // With the replace handler, text that is not valid UTF-8 is written with replacement
    // characters; the default handler would throw.
    auto written = shell::write_file_atomically(folder.get(), relative_.filename().string(),
                                                values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace),
                                                0600, shell::Permissions::Exact);
    if (!written)
        return make_error("Could not save \"" + path_.string() + "\": " + written.error().message +
                          ". The file was left as it was.");
    return {};
}

Result<void> StoreFile::set(const std::string& key, nlohmann::json value) {
    values_[key] = std::move(value);
    return changed();
}

Result<bool> StoreFile::erase(const std::string& key) {
    bool had = values_.erase(key) > 0;
    // A key that was absent changes nothing, so the file is not written.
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
