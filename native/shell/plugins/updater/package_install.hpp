#pragma once
// Puts a verified update package (a tar.gz) in place of the install folder: it is unpacked into
// a fresh folder beside the install, and the two folders are exchanged in one rename, so the
// install is either wholly the old one or wholly the new one.

#include "korvel/shell/result.hpp"

#include <filesystem>
#include <string_view>

namespace korvel::updater {

// Unpacks `package` into the existing folder `into`. Entries that are absolute, hold a ".."
// component, are hard links, devices or links leading outside `into` are refused, as is
// writing through a link; on a refusal the folder may hold what came before the entry.
shell::Result<void> unpack_tar_gz(std::string_view package, const std::filesystem::path& into);

// The folder beside `install` where a package is unpacked, and where the old install lies
// after the exchange until the next start removes it.
std::filesystem::path staging_folder(const std::filesystem::path& install);

// Unpacks `package` beside `install`, checks that it holds `executable` (a file name), and
// exchanges the folders. Any failure leaves `install` as it was.
shell::Result<void> install_package(const std::filesystem::path& install, std::string_view package,
                                    const std::string& executable);

// Removes what an earlier update left beside `install` (the old install, or a half-unpacked
// package).
void remove_previous_install(const std::filesystem::path& install);

}  // namespace korvel::updater
