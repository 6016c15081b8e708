#include "package_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace korvel::updater {

namespace {

namespace fs = std::filesystem;
using shell::make_error;
using shell::Result;

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadFree>;
using Writer = std::unique_ptr<archive, WriteFree>;

// A relative path with no "..", so joined to a folder it stays inside it.
bool stays_inside(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (const auto& part : fs::path(path)) {
        if (part == "..") return false;
    }
    return true;
}

// A link's target, read from the link's own folder, stays inside the unpacked folder.
bool link_stays_inside(std::string_view entry, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    int depth = 0;
    for (const auto& part : fs::path(entry).parent_path()) {
        if (part != "." && !part.empty()) ++depth;
    }
    for (const auto& part : fs::path(target)) {
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (part != "." && !part.empty()) {
            ++depth;
        }
    }
    return true;
}

Result<void> archive_failure(archive* a, const std::string& what) {
    const char* text = archive_error_string(a);
    return make_error(what + (text ? std::string(": ") + text : std::string()));
}

Result<void> copy_data(archive* reader, archive* writer) {
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return {};
        if (r != ARCHIVE_OK) return archive_failure(reader, "the package is damaged");
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            return archive_failure(writer, "the package could not be written");
    }
}

}  // namespace

Result<void> unpack_tar_gz(std::string_view package, const fs::path& into) {
    Reader reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK)
        return archive_failure(reader.get(), "the package is not a tar.gz archive");

    Writer writer(archive_write_disk_new());
    // Paths are checked here and made absolute below; libarchive still refuses ".." and
    // writing through a link that is already on disk.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return archive_failure(reader.get(), "the package is damaged");

        const char* raw_name = archive_entry_pathname(entry);
        const std::string name = raw_name ? raw_name : "";
        if (!stays_inside(name)) return make_error("the package holds an entry outside its folder: " + name);
        if (archive_entry_hardlink(entry)) return make_error("the package holds a hard link: " + name);
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !link_stays_inside(name, target))
                return make_error("the package holds a link leading outside its folder: " + name);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return make_error("the package holds an entry that is neither file, folder nor link: " + name);
        }
        archive_entry_set_pathname(entry, (into / name).c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return archive_failure(writer.get(), "the package could not be written");
        if (type == AE_IFREG) {
            auto copied = copy_data(reader.get(), writer.get());
            if (!copied) return copied;
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return archive_failure(writer.get(), "the package could not be written");
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return archive_failure(writer.get(), "the package could not be written");
    return {};
}

fs::path staging_folder(const fs::path& install) {
    return install.parent_path() / ("." + install.filename().string() + ".update");
}

Result<void> install_package(const fs::path& install, std::string_view package, const std::string& executable) {
    const fs::path staging = staging_folder(install);
    std::error_code ec;
    fs::remove_all(staging, ec);
    if (!fs::create_directory(staging, ec) || ec)
        return make_error("cannot make " + staging.string() + ": " + ec.message() + "; the install is unchanged");
    auto fail = [&](const std::string& why) -> Result<void> {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return make_error(why + "; the install is unchanged");
    };

    auto unpacked = unpack_tar_gz(package, staging);
    if (!unpacked) return fail(unpacked.error().message);
    // The restart starts this file: a package without it would leave nothing to start.
    if (!fs::is_regular_file(fs::symlink_status(staging / executable, ec)))
        return fail("the package holds no " + executable);
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install.c_str(), RENAME_EXCHANGE) != 0)
        return fail("cannot switch to the new install: " + std::string(std::strerror(errno)));
    return {};
}

void remove_previous_install(const fs::path& install) {
    std::error_code ignored;
    fs::remove_all(staging_folder(install), ignored);
}

}  // namespace korvel::updater
