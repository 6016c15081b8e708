#pragma once
// Opening a path so that no link on it is followed, neither on the way nor at its end: the
// kernel walks exactly the folders that were examined, or the open fails with ELOOP. This is
// what makes a check hold when it is used: a folder swapped for a link after the check is
// refused instead of followed.
//
// openat2 (RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH) does it in one call. A kernel without it
// (before 5.6) gets the same answer from a walk that opens one segment at a time with
// O_NOFOLLOW, each relative to the folder opened before it.

#include "korvel/shell/unique_fd.hpp"

#include <sys/types.h>

#include <string_view>

namespace korvel::fs_plugin {

enum class Lookup {
    Auto,  // openat2 where the kernel has it, the walk elsewhere
    Walk,  // always the walk (so tests reach the fallback on any kernel)
};

// Opens `relative` ("a/b/c", segments without "." or ".."; empty means `dir` itself) beneath
// the folder `dir` with `flags`, to which O_NOFOLLOW and O_CLOEXEC are added. Fails like
// openat: an empty descriptor with errno set (ELOOP when a segment is a link).
shell::UniqueFd open_beneath(int dir, std::string_view relative, int flags, mode_t mode = 0,
                             Lookup lookup = Lookup::Auto);

// As above for a folder, answered as an O_PATH descriptor; with `make_missing`, folders that
// do not exist yet are made (mode 0777 before the umask) on the way.
shell::UniqueFd open_folder_beneath(int dir, std::string_view relative, bool make_missing,
                                    Lookup lookup = Lookup::Auto);

// The folder "/" as an O_PATH descriptor, the start of every absolute lookup.
shell::UniqueFd open_root();

// "/a/b" as "a/b", the form the functions above take for an absolute path.
inline std::string_view beneath_root(std::string_view absolute) {
    while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
    return absolute;
}

}  // namespace korvel::fs_plugin
