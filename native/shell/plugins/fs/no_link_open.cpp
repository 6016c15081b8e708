#include "no_link_open.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

namespace korvel::fs_plugin {

using shell::UniqueFd;

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY;

// Cleared once the kernel answers ENOSYS, so later lookups go straight to the walk.
std::atomic<bool> have_openat2{true};

// A descriptor, or an empty one with errno kept across the closes on the way out.
UniqueFd failed(int error) {
    errno = error;
    return UniqueFd();
}

// -1 with errno ENOSYS when the kernel lacks openat2.
int openat2_no_links(int dir, const std::string& relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    // O_TMPFILE includes O_DIRECTORY, so it is tested whole; openat2 refuses a mode without either.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) how.mode = mode;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    for (int attempt = 0;; ++attempt) {
        long fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
        // EAGAIN: a rename elsewhere raced the lookup; the kernel asks to try again.
        if (fd >= 0 || errno != EAGAIN || attempt == 8) return static_cast<int>(fd);
    }
}

// One segment beneath `dir`, never through a link. A link there reads as ELOOP, whatever
// the flags made the kernel answer.
UniqueFd open_segment(int dir, const std::string& segment, int flags, mode_t mode) {
    UniqueFd fd(::openat(dir, segment.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) {
        struct stat st {};
        // O_PATH with O_NOFOLLOW opens a link itself instead of failing; refuse it here.
        if ((flags & O_PATH) && ::fstat(fd.get(), &st) == 0 && S_ISLNK(st.st_mode)) return failed(ELOOP);
        return fd;
    }
    int error = errno;
    struct stat st {};
    if (error == ENOTDIR && ::fstatat(dir, segment.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        error = ELOOP;
    return failed(error);
}

bool usable_segment(std::string_view s) { return !s.empty() && s != "." && s != ".."; }

// Walks `relative` one segment at a time. Every segment but the last is opened as a folder;
// the last gets `flags`. With `make_missing`, a missing folder on the way (and a missing last
// segment when it is opened as a folder) is made first.
UniqueFd walk(int dir, std::string_view relative, int flags, mode_t mode, bool make_missing) {
    UniqueFd current(::openat(dir, ".", kFolderFlags | O_CLOEXEC));
    if (!current) return failed(errno);
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos) slash = relative.size();
        std::string segment(relative.substr(start, slash - start));
        start = slash + 1;
        if (segment.empty()) continue;
        if (!usable_segment(segment)) return failed(EINVAL);
        const bool last = relative.find_first_not_of('/', start) == std::string_view::npos;
        const int segment_flags = last ? flags : kFolderFlags;
        if (make_missing && (!last || (flags & O_DIRECTORY))) {
            if (::mkdirat(current.get(), segment.c_str(), 0777) != 0 && errno != EEXIST) return failed(errno);
        }
        UniqueFd next = open_segment(current.get(), segment, segment_flags, mode);
        if (!next) return failed(errno);
        current = std::move(next);
    }
    if (relative.find_first_not_of('/') == std::string_view::npos) {
        // The folder itself: reopened with the flags asked for.
        UniqueFd self(::openat(current.get(), ".", flags | O_CLOEXEC, mode));
        if (!self) return failed(errno);
        return self;
    }
    return current;
}

bool has_unusable_segment(std::string_view relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos) slash = relative.size();
        auto s = relative.substr(start, slash - start);
        if (s == "." || s == "..") return true;
        start = slash + 1;
    }
    return false;
}

}  // namespace

UniqueFd open_beneath(int dir, std::string_view relative, int flags, mode_t mode, Lookup lookup) {
    // "." and ".." would let the kernel's lookup differ from the examined path.
    if (has_unusable_segment(relative)) return failed(EINVAL);
    if (relative.find_first_not_of('/') == std::string_view::npos) relative = ".";
    if (lookup == Lookup::Auto && have_openat2.load(std::memory_order_relaxed)) {
        int fd = openat2_no_links(dir, std::string(relative == "." ? "." : relative), flags, mode);
        if (fd >= 0) return UniqueFd(fd);
        if (errno != ENOSYS) return failed(errno);
        have_openat2.store(false, std::memory_order_relaxed);
    }
    if (relative == ".") return walk(dir, "", flags, mode, false);
    return walk(dir, relative, flags, mode, false);
}

UniqueFd open_folder_beneath(int dir, std::string_view relative, bool make_missing, Lookup lookup) {
    if (!make_missing) return open_beneath(dir, relative, kFolderFlags, 0, lookup);
    if (has_unusable_segment(relative)) return failed(EINVAL);
    return walk(dir, relative, kFolderFlags, 0, true);
}

UniqueFd open_root() { return UniqueFd(::open("/", kFolderFlags | O_CLOEXEC)); }

}  // namespace korvel::fs_plugin
