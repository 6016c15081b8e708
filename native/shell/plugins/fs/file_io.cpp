/*
 * Reads a whole regular file into a string and writes a buffer to one, both through a folder
 * descriptor and a name. The two keep the same order: open without blocking, ask fstat about the
 * opened descriptor, refuse what is not regular, return to blocking mode, then move the bytes.
 * Checking the descriptor rather than the name means the file judged is the file used, even if the
 * name is replaced meanwhile.
 */
#include "file_io.hpp"

#include "korvel/shell/system_error.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvel::fs_plugin {

using shell::UniqueFd;

using shell::Error;
using shell::make_error;
using shell::Result;

namespace {

// O_NOFOLLOW yields ELOOP when the name is a link, and a non-blocking open for writing yields
// ENXIO on a pipe nobody reads; both get words that fit the case.
std::string reason(int error) {
    if (error == ELOOP) return "it is a link";
    if (error == ENXIO) return "it is not a regular file";
    return shell::system_error_text(error);
}

Result<void> write_all(int fd, std::string_view data, const std::filesystem::path& shown) {
    while (!data.empty()) {
        // write may take fewer bytes than offered, so the view shrinks by what was taken: of 10
        // bytes with 4 taken, 6 go round again. The error makes no promise that nothing was
        // written, since earlier passes may have landed.
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return make_error("Could not write \"" + shown.string() + "\": " + shell::system_error_text(errno) + ".");
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> make_blocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    // Clears O_NONBLOCK alone, so an O_APPEND given at open stays in force.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return make_error(std::string("fcntl failed: ") + shell::system_error_text(errno));
    return {};
}

// "12.3 MB" style, for a size in a message.
std::string megabytes(std::uint64_t bytes) {
    // Adding half a divisor rounds to the nearest tenth: 100000 bytes give 1524288 / 1048576 = 1,
    // shown as "0.1 MB".
    const std::uint64_t tenths = (bytes * 10 + 512 * 1024) / (1024 * 1024);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

Error too_large(const std::filesystem::path& shown, std::uint64_t size, std::uint64_t max_bytes) {
    return make_error("Could not read \"" + shown.string() + "\": it is " + megabytes(size) + ", more than the " +
                      megabytes(max_bytes) + " a file read may hold. Nothing was read.");
}

}  // namespace

Result<std::string> read_regular_file(int folder, const std::string& name, const std::filesystem::path& shown,
                                      std::uint64_t max_bytes) {
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return make_error("Could not read \"" + shown.string() + "\": " + reason(errno) + ".");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return make_error("Could not read \"" + shown.string() + "\": " + reason(errno) + ".");
    if (!S_ISREG(st.st_mode))
        return make_error("Could not read \"" + shown.string() +
                          "\": it is not a regular file (a folder, pipe, socket or device). Nothing was read.");
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return too_large(shown, st.st_size, max_bytes);
    if (auto r = make_blocking(fd.get()); !r) return r.error();
    std::string out;
    // The size is only a hint here: files under /proc report 0 yet have content, so the loop reads
    // until end of file.
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return make_error("Could not read \"" + shown.string() + "\": " + shell::system_error_text(errno) + ".");
        }
        if (n == 0) break;
        // Tested before appending, so `out` never passes max_bytes even if the file grows after
        // fstat.
        if (out.size() + static_cast<std::uint64_t>(n) > max_bytes)
            return too_large(shown, out.size() + static_cast<std::uint64_t>(n), max_bytes);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

Result<void> write_regular_file(int folder, const std::string& name, const std::filesystem::path& shown,
                                std::string_view data, WriteMode mode) {
    int flags = O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    // create_new wins over create, and O_EXCL makes the open fail on an existing name. With
    // neither, a missing file is an error.
    if (mode.create_new) flags |= O_CREAT | O_EXCL;
    else if (mode.create) flags |= O_CREAT;
    if (mode.append) flags |= O_APPEND;
    // O_NONBLOCK: opening a pipe for writing would otherwise wait for a reader. Truncation
    // waits until the file is known to be regular.
    UniqueFd fd(::openat(folder, name.c_str(), flags, 0666));
    if (!fd)
        return make_error("Could not write \"" + shown.string() + "\": " + reason(errno) + ". Nothing was written.");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return make_error("Could not write \"" + shown.string() + "\": " + reason(errno) + ". Nothing was written.");
    if (!S_ISREG(st.st_mode))
        return make_error("Could not write \"" + shown.string() +
                          "\": it is not a regular file (a folder, pipe, socket or device). Nothing was written.");
    if (auto r = make_blocking(fd.get()); !r) return r.error();
    // Without append the old content must go first, or "ab" written over "hello" would leave
    // "abllo".
    if (!mode.append && st.st_size > 0 && ::ftruncate(fd.get(), 0) != 0)
        return make_error("Could not write \"" + shown.string() + "\": " + shell::system_error_text(errno) +
                          ". Nothing was written.");
    return write_all(fd.get(), data, shown);
}

}  // namespace korvel::fs_plugin
