/*
 * Turns inotify events into notifications for the sink. start opens the descriptors and places the
 * watches, and launches the thread last; from then on only that thread touches folders_ and
 * batch_, so they need no lock. The thread waits in run, drain maps each event back to a path
 * through folders_ and asks the scope about it, and note sends the change at once or leaves it in
 * the batch for flush. The destructor signals the eventfd and joins, so the sink is not called
 * after it returns. The sink runs on the watcher's thread and must not destroy the watcher.
 */
#include "fs_watcher.hpp"

#include "korvel/shell/system_error.hpp"
#include "no_link_open.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <set>

namespace korvel::fs_plugin {

using shell::make_error;
using shell::Result;

namespace {

// Writing and closing a file raises both IN_MODIFY and IN_CLOSE_WRITE, so with no delay one save
// can be reported more than once.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Writes, closes after writing and attribute changes all fall through to "modify".
const char* kind_of(std::uint32_t mask) {
    if (mask & IN_CREATE) return "create";
    if (mask & (IN_DELETE | IN_DELETE_SELF)) return "remove";
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) return "rename";
    return "modify";
}

}  // namespace

FsWatcher::FsWatcher(std::uint64_t rid, WatchOptions options, const PathScope& scope, WatchSink sink)
    : rid_(rid), options_(options), scope_(scope), sink_(std::move(sink)) {}

Result<std::unique_ptr<FsWatcher>> FsWatcher::start(std::uint64_t rid, const std::vector<stdfs::path>& roots,
                                                    WatchOptions options, const PathScope& scope, WatchSink sink) {
    // On an early return below, no thread runs yet, so the destructor has nothing to join.
    std::unique_ptr<FsWatcher> w(new FsWatcher(rid, options, scope, std::move(sink)));
    w->inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!w->inotify_)
        return make_error(std::string("Could not start watching: ") + shell::system_error_text(errno) + ".");
    w->stop_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!w->stop_) return make_error(std::string("Could not start watching: ") + shell::system_error_text(errno) + ".");
    for (const auto& root : roots) {
        if (auto r = w->add(root, true); !r) return r.error();
        if (options.recursive) w->add_tree(root);
    }
    w->thread_ = std::thread([raw = w.get()] { raw->run(); });
    return w;
}

FsWatcher::~FsWatcher() {
    if (thread_.joinable()) {
        // Makes stop_ readable, which wakes poll even when it waits without a timeout.
        std::uint64_t one = 1;
        (void)!::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }
}

Result<void> FsWatcher::add(const stdfs::path& path, bool root) {
    auto failed = [&](int error) {
        const std::string why = error == ELOOP ? "a link is on its way" : shell::system_error_text(error);
        return make_error("Could not watch \"" + path.string() + "\": " + why + ".");
    };
    // The watched place is opened along its resolved path with no link followed, and the
    // watch is put on that very descriptor: a folder swapped for a link after the check
    // cannot turn the watch onto a place that was never checked.
    UniqueFd root_folder = open_root();
    if (!root_folder) return failed(errno);
    // A root may be a plain file, so only folders found below one are required to be folders, here
    // and again with IN_ONLYDIR.
    UniqueFd place = open_beneath(root_folder.get(), beneath_root(path.native()), O_PATH | (root ? 0 : O_DIRECTORY));
    if (!place) return failed(errno);
    char by_descriptor[32];
    std::snprintf(by_descriptor, sizeof by_descriptor, "/proc/self/fd/%d", place.get());
    std::uint32_t mask = kMask | (root ? 0u : static_cast<std::uint32_t>(IN_ONLYDIR));
    int wd = ::inotify_add_watch(inotify_.get(), by_descriptor, mask);
    if (wd < 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        // Without /proc the path itself is all there is; its last segment is still not followed.
        wd = ::inotify_add_watch(inotify_.get(), path.c_str(), mask | IN_DONT_FOLLOW);
    }
    if (wd < 0) return failed(errno);
    // inotify gives the same descriptor for an inode it already watches, so a second path to one
    // place replaces the first. The watch stays on the inode after `place` is closed.
    folders_[wd] = path;
    return {};
}

// For a root that is a file the iterator starts with an error and the loop does not run.
void FsWatcher::add_tree(const stdfs::path& folder) {
    std::error_code ec;
    stdfs::recursive_directory_iterator it(folder, stdfs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // is_directory follows links, so a link to a folder has to be ruled out separately.
        if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
        if (!scope_.admits(it->path())) {
            // Must come before the increment, which would otherwise step into the denied folder.
            it.disable_recursion_pending();
            continue;
        }
        // A folder that vanished or cannot be watched is left out; its siblings still count.
        (void)add(it->path(), false);
    }
}

void FsWatcher::run() {
    for (;;) {
        int timeout = -1;
        if (!batch_.empty()) {
            // Counted from the first change of the batch, so a steady stream cannot put it off:
            // with a delay of 100 ms, changes at 0, 50 and 90 ms all go out at about 100.
            auto due = batch_started_ + options_.delay;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        // Built anew on each turn, so revents is zero when a signal interrupts poll and the checks
        // below do nothing.
        pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) drain();
        if (!batch_.empty() && std::chrono::steady_clock::now() >= batch_started_ + options_.delay) flush();
    }
}

void FsWatcher::drain() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t len = ::read(inotify_.get(), buffer, sizeof buffer);
        if (len <= 0) return;
        for (char* p = buffer; p < buffer + len;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            // len counts the padding after the name, so this lands on the next event.
            p += sizeof(inotify_event) + event->len;
            auto folder = folders_.find(event->wd);
            if (folder == folders_.end()) continue;
            stdfs::path path = folder->second;
            // An event about the watched place itself carries no name, and its path is then the
            // watched path.
            if (event->len > 0 && event->name[0]) path /= event->name;
            if (event->mask & IN_IGNORED) {
                // The kernel has dropped this watch, so its descriptor no longer stands for a
                // folder.
                folders_.erase(folder);
                continue;
            }
            // The watched folder is resolved, so this path is too; a denied place never shows.
            if (!scope_.admits(path)) continue;
            if (options_.recursive && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                // Subfolders made before the new watch was in place raise no event on it, so the
                // tree is walked as well.
                if (add(path, false)) add_tree(path);
            }
            note(kind_of(event->mask), path);
        }
    }
}

void FsWatcher::note(const std::string& kind, const stdfs::path& path) {
    if (options_.delay.count() == 0) {
        sink_(nlohmann::json{{"rid", rid_}, {"kind", kind}, {"paths", nlohmann::json::array({path.string()})}});
        return;
    }
    if (batch_.empty()) batch_started_ = std::chrono::steady_clock::now();
    batch_.emplace_back(kind, path.string());
}

void FsWatcher::flush() {
    std::set<std::string> kinds;
    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (const auto& [kind, path] : batch_) {
        // A file created and then written gives two kinds but one path, so it goes out as "any"
        // with that path listed once, in order of first appearance.
        kinds.insert(kind);
        if (seen.insert(path).second) paths.push_back(path);
    }
    batch_.clear();
    sink_(nlohmann::json{
        {"rid", rid_}, {"kind", kinds.size() == 1 ? *kinds.begin() : std::string("any")}, {"paths", paths}});
}

}  // namespace korvel::fs_plugin
