#include "korvel/shell/atomic_file.hpp"

#include "korvel/shell/system_error.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace korvel::shell {

namespace {

// A name beside `name` that no other file in the folder is likely to have; the exclusive
// create below makes sure.
std::string temporary_name(const std::string& name) {
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        for (auto& b : bytes) b = static_cast<unsigned char>(::random());
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return name + ".tmp-" + suffix;
}

// errno of the first failed write, or 0 once everything is written.
int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

Result<void> write_file_atomically(int folder, const std::string& name, std::string_view data, mode_t mode,
                                   Permissions permissions) {
    const bool exact = permissions == Permissions::Exact;
    std::string temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = temporary_name(name);
        // An exact mode is set below; until then the file is the owner's alone, so data meant
        // to stay private is never readable by others, not even for a moment.
        fd.reset(
            ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exact ? 0600 : mode));
        if (!fd && errno != EEXIST) return make_error(system_error_text(errno));
    }
    if (!fd) return make_error("no free temporary name");
    auto fail = [&](int error) {
        ::unlinkat(folder, temp.c_str(), 0);
        return make_error(system_error_text(error));
    };
    if (exact && ::fchmod(fd.get(), mode) != 0) return fail(errno);
    if (int error = write_all(fd.get(), data)) return fail(error);
    if (::fsync(fd.get()) != 0) return fail(errno);
    // A close that fails reports a write that did not reach the disk (EINTR closes anyway).
    if (::close(fd.release()) != 0 && errno != EINTR) return fail(errno);
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return fail(errno);
    // The rename is durable only once the folder is flushed. A failure here is not reported:
    // the file is already replaced, and nothing could put the old one back.
    UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return {};
}

}  // namespace korvel::shell
