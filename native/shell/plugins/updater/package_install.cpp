#include "package_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// The parts of a path inside the package, without "." and empty parts: "./a//b/" is {a, b}.
std::vector<std::string> parts_of(std::string_view path) {
    std::vector<std::string> parts;
    for (const auto& part : fs::path(path)) {
        const std::string text = part.string();
        if (!text.empty() && text != "." && text != "/") parts.push_back(text);
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

// One entry as the first reading of the package found it.
struct Entry {
    std::string name;  // its parts joined by "/"; empty for the package's top folder
    std::vector<std::string> parts;
    unsigned type = 0;
    std::string target;  // a link's
};

// A link's target, read from the link's own folder, stays inside the unpacked folder and passes
// through no link of the package: every folder it steps through is a real one, so ".." after it
// means what the text says.
Result<void> check_link(const Entry& link, const std::set<std::string>& links) {
    const auto outside = [&] {
        return make_error("the package holds a link leading outside its folder: " + link.name);
    };
    if (link.target.empty() || link.target.front() == '/') return outside();
    std::vector<std::string> at(link.parts.begin(), link.parts.end() - 1);
    const auto steps = parts_of(link.target);
    // parts_of drops "." and empty parts but keeps ".."; the last step may itself be a link.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] == "..") {
            if (at.empty()) return outside();
            at.pop_back();
            continue;
        }
        at.push_back(steps[i]);
        if (i + 1 < steps.size() && links.contains(joined(at, at.size())))
            return make_error("the package holds a link whose target passes through another link: " + link.name);
    }
    return {};
}

Result<void> archive_failure(archive* a, const std::string& what) {
    const char* text = archive_error_string(a);
    return make_error(what + (text ? std::string(": ") + text : std::string()));
}

Result<Reader> open_package(std::string_view package) {
    Reader reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
        auto failed = archive_failure(reader.get(), "the package is not a tar.gz archive");
        return failed.error();
    }
    return reader;
}

std::string too_large(const UnpackLimits& limits) {
    return "the package unpacks to more than " + std::to_string(limits.max_bytes) + " bytes";
}

// Reads every header (skipping the data) and judges the package whole, before anything is
// written: a link is judged against all the links the package holds, in whatever order.
Result<std::vector<Entry>> read_entries(std::string_view package, const UnpackLimits& limits) {
    auto reader = open_package(package);
    if (!reader) return reader.error();
    std::vector<Entry> entries;
    std::set<std::string> links;
    std::uint64_t bytes = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader->get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) {
            auto failed = archive_failure(reader->get(), "the package is damaged");
            return failed.error();
        }
        if (entries.size() == limits.max_entries)
            return make_error("the package holds more than " + std::to_string(limits.max_entries) + " entries");

        const char* raw_name = archive_entry_pathname(entry);
        const std::string name = raw_name ? raw_name : "";
        if (!stays_inside(name)) return make_error("the package holds an entry outside its folder: " + name);
        if (archive_entry_hardlink(entry)) return make_error("the package holds a hard link: " + name);
        Entry found{"", parts_of(name), archive_entry_filetype(entry), ""};
        found.name = joined(found.parts, found.parts.size());
        if (found.type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            found.target = target ? target : "";
            if (found.parts.empty()) return make_error("the package's top folder is a link");
            links.insert(found.name);
        } else if (found.type != AE_IFREG && found.type != AE_IFDIR) {
            return make_error("the package holds an entry that is neither file, folder nor link: " + name);
        } else {
            const auto mode = archive_entry_perm(entry);
            if (mode & (S_ISUID | S_ISGID | S_ISVTX))
                return make_error("the package holds an entry with a setuid, setgid or sticky bit: " + name);
            if (mode & (S_IWGRP | S_IWOTH))
                return make_error("the package holds an entry others may write to: " + name);
            if (found.parts.empty() && found.type != AE_IFDIR)
                return make_error("the package's top folder is not a folder");
        }
        if (found.type == AE_IFREG) {
            const auto size = archive_entry_size(entry);
            bytes += size > 0 ? static_cast<std::uint64_t>(size) : 0;
            if (bytes > limits.max_bytes) return make_error(too_large(limits));
        }
        if (archive_read_data_skip(reader->get()) != ARCHIVE_OK) {
            auto failed = archive_failure(reader->get(), "the package is damaged");
            return failed.error();
        }
        entries.push_back(std::move(found));
    }
    for (const auto& entry : entries) {
        // A path through a link would write outside whatever the link names.
        for (std::size_t depth = 1; depth < entry.parts.size(); ++depth)
            if (links.contains(joined(entry.parts, depth)))
                return make_error("the package holds an entry inside a link: " + entry.name);
        if (entry.type == AE_IFLNK) {
            auto checked = check_link(entry, links);
            if (!checked) return checked.error();
        }
    }
    return entries;
}

Result<void> copy_data(archive* reader, archive* writer, std::uint64_t& bytes, const UnpackLimits& limits) {
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return {};
        if (r != ARCHIVE_OK) return archive_failure(reader, "the package is damaged");
        bytes += size;
        if (bytes > limits.max_bytes) return make_error(too_large(limits));
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            return archive_failure(writer, "the package could not be written");
    }
}

}  // namespace

Result<void> unpack_tar_gz(std::string_view package, const fs::path& into, const UnpackLimits& limits) {
    auto entries = read_entries(package, limits);
    if (!entries) return entries.error();
    auto reader = open_package(package);
    if (!reader) return reader.error();

    Writer writer(archive_write_disk_new());
    // Paths are checked above and made absolute below; libarchive still refuses ".." and
    // writing through a link that is already on disk.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    std::uint64_t bytes = 0;
    for (const auto& expected : *entries) {
        archive_entry* entry = nullptr;
        // The same bytes read again give the same headers; anything else is damage.
        if (archive_read_next_header(reader->get(), &entry) != ARCHIVE_OK ||
            parts_of(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "") != expected.parts)
            return archive_failure(reader->get(), "the package is damaged");
        // The top folder is the install folder itself, whose mode is not the package's to set.
        if (expected.parts.empty()) continue;
        archive_entry_set_pathname(entry, (into / expected.name).c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return archive_failure(writer.get(), "the package could not be written");
        if (expected.type == AE_IFREG) {
            auto copied = copy_data(reader->get(), writer.get(), bytes, limits);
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

Result<void> install_package(const fs::path& install, std::string_view package, const std::string& executable,
                             const UnpackLimits& limits) {
    const fs::path staging = staging_folder(install);
    std::error_code ec;
    fs::remove_all(staging, ec);
    if (!fs::create_directory(staging, ec) || ec)
        return make_error("cannot make " + staging.string() + ": " + ec.message() + "; the install is unchanged");
    // The new install folder's mode is ours, whatever the umask or the package say.
    fs::permissions(staging, fs::perms(0755), ec);
    auto fail = [&](const std::string& why) -> Result<void> {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return make_error(why + "; the install is unchanged");
    };

    auto unpacked = unpack_tar_gz(package, staging, limits);
    if (!unpacked) return fail(unpacked.error().message);
    // The restart starts this file: a package without it would leave nothing to start.
    if (!fs::is_regular_file(fs::symlink_status(staging / executable, ec)))
        return fail("the package holds no " + executable);
    // The switch takes the whole folder away: everything in it must be the install's own.
    for (fs::directory_iterator it(install, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == executable || fs::symlink_status(staging / name, ec).type() != fs::file_type::not_found) continue;
        return fail("the program runs from " + install.string() + ", which holds " + name +
                    " besides the install: an update replaces only a folder of its own (not a build tree)");
    }
    if (ec) return fail("cannot read " + install.string() + ": " + ec.message());
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install.c_str(), RENAME_EXCHANGE) != 0)
        return fail("cannot switch to the new install: " + std::string(std::strerror(errno)));
    return {};
}

void remove_previous_install(const fs::path& install) {
    std::error_code ignored;
    fs::remove_all(staging_folder(install), ignored);
}

}  // namespace korvel::updater
