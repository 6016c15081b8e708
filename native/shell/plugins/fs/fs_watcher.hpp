#pragma once
// Watches files and folders with inotify on a thread of its own and hands each change (or,
// with a delay, each batch of changes) to a callback. Changes at paths the scope does not
// admit are dropped, and a recursive watch never descends into a denied folder.

#include "fs_scope.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvel::fs_plugin {

using shell::UniqueFd;

struct WatchOptions {
    bool recursive = false;
    std::chrono::milliseconds delay{0};  // 0: every change at once; else one batch per delay
};

// The payload of one notification: {rid, kind, paths}. `kind` is "create", "modify",
// "remove" or "rename", or "any" for a batch of mixed kinds.
using WatchSink = std::function<void(nlohmann::json payload)>;

class FsWatcher {
public:
    // `roots` must be resolved paths inside the scope. The scope must outlive the watcher.
    static shell::Result<std::unique_ptr<FsWatcher>> start(std::uint64_t rid, const std::vector<stdfs::path>& roots,
                                                           WatchOptions options, const PathScope& scope,
                                                           WatchSink sink);
    ~FsWatcher();
    FsWatcher(const FsWatcher&) = delete;
    FsWatcher& operator=(const FsWatcher&) = delete;

private:
    FsWatcher(std::uint64_t rid, WatchOptions options, const PathScope& scope, WatchSink sink);
    shell::Result<void> add(const stdfs::path& path, bool root);
    void add_tree(const stdfs::path& folder);
    void run();
    void drain();
    void note(const std::string& kind, const stdfs::path& path);
    void flush();

    std::uint64_t rid_;
    WatchOptions options_;
    const PathScope& scope_;
    WatchSink sink_;
    UniqueFd inotify_;
    UniqueFd stop_;                                           // an eventfd; a write ends the thread
    std::map<int, stdfs::path> folders_;                      // watch descriptor -> watched path
    std::vector<std::pair<std::string, std::string>> batch_;  // kind, path
    std::chrono::steady_clock::time_point batch_started_;
    std::thread thread_;
};

}  // namespace korvel::fs_plugin
