#pragma once
// Which paths the page may touch through the file-system plugin (and any other code that
// hands the page's paths to the disk).
//
// A path is checked on its resolved form: "." and ".." applied and every link followed, as
// the kernel would, so neither "$HOME/p/../.ssh/x" nor a link into ~/.ssh walks around a
// denial. A part of the path that does not exist yet is kept as written (a new file is
// judged by its resolved parent). A check answers the entry it admitted as a descriptor of
// its folder (see `CheckedEntry`), so what was checked is what is touched.
//
// Patterns are globs over whole path segments: "*" and "?" match within one segment,
// "**" matches any number of segments, none included, so "X/**" covers X itself.
// "$HOME" and "$APPDATA" at the start of a pattern stand for the folders of `Paths`.
// A denial wins over an allowance, and covers what lies below the denied place too (a
// denied file name does not become usable as a folder).

#include "korvel/shell/config.hpp"
#include "korvel/shell/paths.hpp"
#include "korvel/shell/result.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::fs_plugin {

namespace stdfs = std::filesystem;

// How the last segment of a path is treated.
enum class LastSegment {
    Follow,  // reading or writing through it: a link there is followed
    Keep,    // removing or renaming the entry itself: a link there is the thing acted on
};

// Resolves an absolute path like the kernel, keeping a missing tail lexically. Fails on a
// relative path, on a loop of links and when a folder on the way cannot be examined.
shell::Result<stdfs::path> resolve_path(const stdfs::path& path, LastSegment last);

// Whether a segment glob (see above) matches a path; both are "/"-separated.
bool scope_glob_matches(std::string_view pattern, std::string_view path);

// An entry the scope admitted, held by the descriptor of the folder that holds it. Every step
// after the check goes through `folder` and `name` (openat, renameat, unlinkat, mkdirat), and
// `folder` was opened without following any link on the resolved path, so swapping a folder
// on the way for a link between the check and its use makes the use fail instead of landing
// in a place that was never checked.
struct CheckedEntry {
    stdfs::path path;        // resolved, as checked: for messages and what is reported
    shell::UniqueFd folder;  // O_PATH; empty when the folder could not be opened
    int folder_error = 0;    // why not (ENOENT when it does not exist yet, ELOOP when it became a link)
    std::string name;        // the entry's name in `folder`
};

class PathScope {
public:
    PathScope(const shell::FsScope& patterns, const shell::Paths& paths);

    // Resolves `path` and, when the scope admits it, opens the folder that holds it.
    shell::Result<CheckedEntry> check(const stdfs::path& path, LastSegment last) const;
    // As `check`, and also refuses a path that has a denied location at or below it: a
    // folder about to be removed recursively or moved whole.
    shell::Result<CheckedEntry> check_whole(const stdfs::path& path, LastSegment last) const;

    // On a path that is already resolved.
    bool admits(const stdfs::path& resolved) const;
    // The first denied location at or below `resolved`, or an empty path.
    stdfs::path denied_within(const stdfs::path& resolved) const;

private:
    struct Pattern {
        std::vector<std::string> segments;  // after the expanded folder
        stdfs::path folder;                 // the expanded "$HOME" or "$APPDATA"
        bool usable = false;                // false for an unknown variable: matches nothing
    };
    // Whether a pattern matches `path`, or with `or_above` any of the folders above it too.
    static bool any_matches(const std::vector<Pattern>& patterns, const std::vector<std::string>& path, bool or_above);
    shell::Result<CheckedEntry> enter(const stdfs::path& path, stdfs::path resolved) const;

    std::vector<Pattern> allow_;
    std::vector<Pattern> deny_;
};

}  // namespace korvel::fs_plugin
