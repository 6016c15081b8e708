/*
 * Picks the usable part out of a model's name, derives the path of its unfinished download and
 * filters a folder's entries by name. The listing is the one place that reads the disk; the rest
 * work on the given text or path alone. They share no state and need no order of calls.
 */
#include "model_files.hpp"

#include "korvel/shell/utf8.hpp"

#include <system_error>

namespace korvel::voice {

namespace fs = std::filesystem;

std::optional<std::string> last_path_component(std::string_view name) {
    // Separators and "." components say nothing about the name; ".." leaves the folder.
    std::optional<std::string> last;
    // After a trailing separator `at` equals the size: one more part is taken, empty and skipped,
    // so "trailing/" still gives "trailing".
    std::size_t at = 0;
    while (at <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", at);
        const std::string_view part = name.substr(at,
                                                  end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!part.empty() && part != ".") last = std::string(part);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    // Judged on the last part alone: "../../etc/passwd" gives "passwd", while "a/.." gives
    // nothing.
    if (!last || *last == "..") return std::nullopt;
    return last;
}

fs::path temporary_download_path(const fs::path& target) {
    fs::path temporary = target;
    temporary.replace_extension("part");
    // "model.part" would be written in place, and a broken download left under its final name.
    if (temporary == target) temporary += ".part";
    return temporary;
}

std::vector<std::string> list_model_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (shell::decode_utf8_lossy(name) != name) continue;
        // Case counts, and the entry's type is not looked at: a directory named "folder.bin" is
        // listed too.
        if (name.ends_with(".bin")) names.push_back(name);
    }
    return names;
}

std::string path_text(const fs::path& path) { return shell::decode_utf8_lossy(path.string()); }

}  // namespace korvel::voice
