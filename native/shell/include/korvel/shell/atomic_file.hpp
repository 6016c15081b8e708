#pragma once
// Replacing a file's whole content so that a reader sees either the old or the new file,
// never a torn one, and a crash leaves one of the two on disk.

#include "korvel/shell/result.hpp"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace korvel::shell {

// How the permission bits of the new file come about.
enum class Permissions {
    LessUmask,  // `mode` less the process's umask, as for any file a program makes
    Exact,      // `mode` as it stands, whatever the umask: for files that must stay private
};

// Writes `data` to a new file beside `name` in the folder `folder` (an open descriptor of it,
// O_PATH will do), flushes it to disk, renames it over `name` and flushes the folder, so that
// the rename survives a crash too. `name` is one entry of that folder; a link there is
// replaced, never followed. On failure `name` keeps what it held and no temporary file stays
// behind; the error is the system's reason ("Permission denied"), for the caller to put in
// its own words.
Result<void> write_file_atomically(int folder, const std::string& name, std::string_view data, mode_t mode,
                                   Permissions permissions);

}  // namespace korvel::shell
