#pragma once
// Reading and writing whole regular files. Both open without blocking and refuse anything
// that is not a regular file, so a pipe, socket or device never stalls a worker.

#include "korvel/shell/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::fs_plugin {

shell::Result<std::string> read_regular_file(const std::filesystem::path& path);

struct WriteMode {
    bool append = false;
    bool create = true;      // create the file when it is missing
    bool create_new = false; // fail when it exists
};

shell::Result<void> write_regular_file(const std::filesystem::path& path, std::string_view data, WriteMode mode);

// Writes `data` to a temporary file beside `path` with `mode`, flushes it to disk and renames
// it over `path`, so a reader sees either the old or the new whole file, never a torn one.
shell::Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view data, unsigned mode);

}  // namespace korvel::fs_plugin
