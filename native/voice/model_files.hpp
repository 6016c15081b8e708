#pragma once
// The names of the model files in the models folder: which part of a given name is used, where a
// download is written before it is complete, and which files count as models.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::voice {

// The last component of `name` read as a path, either "/" or "\" separating; none when there is
// no such component (an empty name, a bare root, a name ending in "..").
std::optional<std::string> last_path_component(std::string_view name);

// Where a download of `target` is written until it is complete: the target with its extension
// replaced by "part" (".part" appended to a name without one); another suffix when that would be
// the target itself.
std::filesystem::path temporary_download_path(const std::filesystem::path& target);

// The names in `folder` that end in ".bin", in the listing's order; nothing when the folder
// cannot be listed. Entries that cannot be read and names that are not valid UTF-8 are skipped.
std::vector<std::string> list_model_names(const std::filesystem::path& folder);

// A path as text, each part that is not valid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace korvel::voice
