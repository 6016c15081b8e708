#pragma once
// Reading and writing whole regular files, each named by a folder's descriptor and a name in
// it (see `CheckedEntry`), never by a path the kernel would look up again. Both open without
// blocking and without following a link, and refuse anything that is not a regular file, so a
// pipe, socket or device never stalls a worker. `shown` names the file in messages.

#include "korvel/shell/result.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::fs_plugin {

// A file larger than `max_bytes` is refused before a byte of it is read (and one that grows
// past it while being read is refused too); the message gives both sizes.
shell::Result<std::string> read_regular_file(int folder, const std::string& name, const std::filesystem::path& shown,
                                             std::uint64_t max_bytes = UINT64_MAX);

struct WriteMode {
    bool append = false;
    bool create = true;       // create the file when it is missing
    bool create_new = false;  // fail when it exists
};

shell::Result<void> write_regular_file(int folder, const std::string& name, const std::filesystem::path& shown,
                                       std::string_view data, WriteMode mode);

}  // namespace korvel::fs_plugin
