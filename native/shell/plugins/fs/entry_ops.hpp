#pragma once
// What the file-system commands do to an entry the scope admitted: list it, make it, remove
// it, move it, ask whether it is there. Each step goes through the descriptor of the entry's
// folder and never follows a link, so it touches exactly what was checked.

#include "fs_scope.hpp"

#include <string>
#include <vector>

namespace korvel::fs_plugin {

// The entry itself: a link is a link, whatever it points at.
enum class EntryType { File, Folder, Link, Other };

struct FolderItem {
    std::string name;
    EntryType type;
};

shell::Result<std::vector<FolderItem>> list_folder(const CheckedEntry& entry);
// `recursive` makes missing folders on the way and accepts a folder that is already there.
shell::Result<void> make_folder(const CheckedEntry& entry, bool recursive);
// `recursive` removes a folder with everything in it; links inside are removed, never followed.
shell::Result<void> remove_entry(const CheckedEntry& entry, bool recursive);
shell::Result<void> rename_entry(const CheckedEntry& from, const CheckedEntry& to);
bool entry_exists(const CheckedEntry& entry);

// Why the folder of `entry` could not be opened, worded for a message.
std::string folder_failure(const CheckedEntry& entry);

}  // namespace korvel::fs_plugin
