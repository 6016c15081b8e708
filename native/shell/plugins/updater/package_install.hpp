#pragma once
// Puts a verified update package (a tar.gz) in place of the install folder: it is unpacked into
// a fresh folder beside the install, and the two folders are exchanged in one rename, so the
// install is either wholly the old one or wholly the new one.

#include "korvel/shell/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace korvel::updater {

// What a package may unpack to: all its files' bytes together, and its number of entries.
struct UnpackLimits {
    std::uint64_t max_bytes = 2ull * 1024 * 1024 * 1024;
    std::size_t max_entries = 100000;
};

// Unpacks `package` into the existing folder `into`. Refused, before anything is written:
// entries that are absolute or hold a ".." component; hard links, devices and fifos; links
// whose target leads outside `into`, or passes through a link of the package on its way (so a
// chain of links cannot step out either); files and folders writable by group or others, or
// with a setuid, setgid or sticky bit; a package beyond `limits`. The package's own top folder
// ("." or "./") is not applied: `into` keeps its mode. Writing through a link is refused too.
shell::Result<void> unpack_tar_gz(std::string_view package, const std::filesystem::path& into,
                                  const UnpackLimits& limits = {});

// The folder beside `install` where a package is unpacked, and where the old install lies
// after the exchange until the next start removes it.
std::filesystem::path staging_folder(const std::filesystem::path& install);

// Unpacks `package` beside `install`, checks that it holds `executable` (a file name), and
// exchanges the folders. Any failure leaves `install` as it was.
//
// Only a dedicated install folder is replaced: one that holds the program and nothing but
// what the package brings in its place (the layout an install gets from a package). A folder
// that holds anything else, as a build tree the program was started from, is refused, since
// the switch would take those files away.
shell::Result<void> install_package(const std::filesystem::path& install, std::string_view package,
                                    const std::string& executable, const UnpackLimits& limits = {});

// Removes what an earlier update left beside `install` (the old install, or a half-unpacked
// package).
void remove_previous_install(const std::filesystem::path& install);

}  // namespace korvel::updater
