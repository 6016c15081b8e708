#pragma once
// Which paths the page may touch through the file-system plugin (and any other code that
// hands the page's paths to the disk).
//
// A path is checked on its resolved form: "." and ".." applied and every link followed, as
// the kernel would, so neither "$HOME/p/../.ssh/x" nor a link into ~/.ssh walks around a
// denial. A part of the path that does not exist yet is kept as written (a new file is
// judged by its resolved parent). Callers must then work on the resolved path they get
// back, not on the text they were given, so what was checked is what is touched.
//
// Patterns are globs over whole path segments: "*" and "?" match within one segment,
// "**" matches any number of segments, none included, so "X/**" covers X itself.
// "$HOME" and "$APPDATA" at the start of a pattern stand for the folders of `Paths`.
// A denial wins over an allowance.

#include "korvel/shell/config.hpp"
#include "korvel/shell/paths.hpp"
#include "korvel/shell/result.hpp"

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

class PathScope {
public:
    PathScope(const shell::FsScope& patterns, const shell::Paths& paths);

    // Resolves `path` and answers the resolved path when the scope admits it.
    shell::Result<stdfs::path> check(const stdfs::path& path, LastSegment last) const;
    // As `check`, and also refuses a path that has a denied location at or below it: a
    // folder about to be removed recursively or moved whole.
    shell::Result<stdfs::path> check_whole(const stdfs::path& path, LastSegment last) const;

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
    static bool any_matches(const std::vector<Pattern>& patterns, const std::vector<std::string>& path);

    std::vector<Pattern> allow_;
    std::vector<Pattern> deny_;
};

}  // namespace korvel::fs_plugin
