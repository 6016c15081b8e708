/*
 * Gives the page its file commands and keeps the watches it starts. A command reads its options,
 * joins the path to a base folder if one is named, has the scope check the result, and only then
 * acts on the checked entry; the first failure along that path becomes the reply. Commands share
 * one lazily built scope and a table of watches under a mutex. A watch leaves that table through
 * unwatch or the reset of its page, and its watcher is destroyed after the mutex is released.
 */
#include "fs_plugin.hpp"

#include "entry_ops.hpp"
#include "file_io.hpp"
#include "fs_scope.hpp"
#include "fs_watcher.hpp"
#include "korvel/shell/app.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace korvel::fs_plugin {

using shell::App;
using shell::ArgReader;
using shell::Json;
using shell::make_error;
using shell::Result;
using shell::Route;
using shell::PageReset;

namespace {

// An absent `options` becomes an empty object, so callers can look up keys without first asking
// whether there are options at all.
Result<Json> options_of(const ArgReader& args) {
    auto options = args.optional<Json>("options");
    if (!options) return options.error();
    if (!*options) return Json::object();
    if (!(*options)->is_object())
        return make_error("invalid args `options` for command `" + args.command() + "`: expected a map");
    return **options;
}

// A missing key and an explicit null both mean the fallback. Nothing is coerced: 1 or "true" is
// refused rather than read as true.
Result<bool> flag(const Json& options, const char* key, bool fallback) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) return make_error(std::string("the option ") + key + " must be true or false");
    return it->get<bool>();
}

// `text` as an absolute path, joined to the base folder named by `base_key` of the options.
Result<stdfs::path> joined_path(const std::string& text, const Json& options, const char* base_key, App& app) {
    if (text.empty()) return make_error("The path is empty.");
    stdfs::path path(text);
    auto base = options.find(base_key);
    if (base != options.end() && !base->is_null()) {
        if (!base->is_number_integer()) return make_error(std::string("the option ") + base_key + " must be a number");
        auto folder = app.paths().base_directory(base->get<int>());
        if (!folder) return make_error("There is no base folder number " + base->dump() + ".");
        // Must come before the join: std::filesystem lets an absolute right side replace the left,
        // so "/base" / "/etc/x" is "/etc/x" and the base would silently be ignored.
        if (path.is_absolute()) return make_error("The path \"" + text + "\" must be relative to its base folder.");
        path = *folder / path;
    }
    // Catches a relative path given without a base, which would otherwise depend on the process's
    // working directory. Segments such as ".." are left in the path; the scope check that follows
    // has to deal with them.
    if (!path.is_absolute()) return make_error("The path \"" + text + "\" is not absolute.");
    return path;
}

// How many watches one page may hold at once. Each holds an inotify instance, of which the
// user has few (128 by default), shared with every program they run.
constexpr std::size_t kMaxWatchesPerPage = 64;

// An entry can pass the scope check and still have no open folder, for instance when that folder
// is missing. The descriptor is therefore tested before use, and the reason is worded from the
// entry.
Result<std::string> read_checked(const CheckedEntry& entry, std::uint64_t max_bytes) {
    if (!entry.folder)
        return make_error("Could not read \"" + entry.path.string() + "\": " + folder_failure(entry) + ".");
    return read_regular_file(entry.folder.get(), entry.name, entry.path, max_bytes);
}

// The fallbacks match the defaults of WriteMode: replace the content, create a missing file,
// accept an existing one. A single flag of the wrong type fails the whole write before any path is
// checked.
Result<WriteMode> write_mode(const Json& options) {
    WriteMode mode;
    auto append = flag(options, "append", false);
    if (!append) return append.error();
    auto create = flag(options, "create", true);
    if (!create) return create.error();
    auto create_new = flag(options, "createNew", false);
    if (!create_new) return create_new.error();
    mode.append = *append;
    mode.create = *create;
    mode.create_new = *create_new;
    return mode;
}

// Holds the state the commands share. The handlers capture `this`, so the object must stay alive
// and in place for as long as commands can run.
class FsPlugin final : public shell::TablePlugin {
public:
    FsPlugin();
    std::string name() const override { return "fs"; }
    std::vector<std::string> page_reset(App& app, const PageReset& reset) override;

private:
    // Built on first use because the constructor has no App to take the paths from. call_once
    // makes simultaneous first callers wait for one construction, and the value is never replaced
    // afterwards, so the returned reference holds for the plugin's life.
    const PathScope& scope(App& app) {
        std::call_once(scope_once_, [&] { scope_.emplace(app.context().fs_scope, app.paths()); });
        return *scope_;
    }
    // The one way from a path argument to a CheckedEntry. `last` says whether a link in the final
    // position is resolved (Follow) or is itself the entry (Keep). `whole` selects check_whole,
    // for operations that take a folder with everything below it.
    Result<CheckedEntry> checked(const ArgReader& args, const Json& options, std::string_view key, const char* base_key,
                                 App& app, LastSegment last, bool whole = false) {
        auto text = args.required<shell::SystemString>(key);
        if (!text) return text.error();
        auto path = joined_path(*text, options, base_key, app);
        if (!path) return path.error();
        return whole ? scope(app).check_whole(*path, last) : scope(app).check(*path, last);
    }
    // The argument "path", resolved through links and checked: what reads act on.
    Result<CheckedEntry> followed(const ArgReader& args, App& app) {
        auto options = options_of(args);
        if (!options) return options.error();
        return checked(args, *options, "path", "baseDir", app, LastSegment::Follow);
    }
    Result<Json> write(const ArgReader& args, App& app, std::string_view data);
    Result<Json> watch(const ArgReader& args, App& app);

    // A watch belongs to the page (the window) that started it and ends with that page.
    struct Watch {
        std::string window_label;
        std::unique_ptr<FsWatcher> watcher;
    };

    std::once_flag scope_once_;
    std::optional<PathScope> scope_;
    // Guards next_rid_ and watchers_; hold it for any access to either.
    std::mutex watch_mutex_;
    // Only counts up, so an id is not given to a second watch and a late unwatch cannot stop a
    // newer one. A start that fails uses up its number.
    std::uint64_t next_rid_ = 1;
    // Declared after scope_, so destruction in reverse order ends the watchers before the scope
    // they were started with.
    std::map<std::uint64_t, Watch> watchers_;
};

// Common end of write_file and write_text_file. The mode is read before the path is checked
// because createNew decides how the last segment is treated. `data` is only viewed and must
// outlive the call, which finishes the write before returning.
Result<Json> FsPlugin::write(const ArgReader& args, App& app, std::string_view data) {
    auto options = options_of(args);
    if (!options) return options.error();
    auto mode = write_mode(*options);
    if (!mode) return mode.error();
    // A new file is made at the name itself: a link standing there, dangling or not, is an entry
    // that exists, so the write fails instead of creating the link's target somewhere else.
    auto last = mode->create_new ? LastSegment::Keep : LastSegment::Follow;
    auto entry = checked(args, *options, "path", "baseDir", app, last);
    if (!entry) return entry.error();
    if (!entry->folder)
        return make_error("Could not write \"" + entry->path.string() + "\": " + folder_failure(*entry) +
                          ". Nothing was written.");
    if (auto r = write_regular_file(entry->folder.get(), entry->name, entry->path, data, *mode); !r) return r.error();
    return Json(nullptr);
}

// Every path is joined and checked before anything starts, so one bad path refuses the whole
// request and leaves no partial watch.
Result<Json> FsPlugin::watch(const ArgReader& args, App& app) {
    auto options = options_of(args);
    if (!options) return options.error();
    auto texts = args.required<std::vector<shell::SystemString>>("paths");
    if (!texts) return texts.error();
    if (texts->empty()) return make_error("There is nothing to watch: the list of paths is empty.");
    WatchOptions watch;
    auto recursive = flag(*options, "recursive", false);
    if (!recursive) return recursive.error();
    watch.recursive = *recursive;
    // Zero is accepted, while a negative number, a fraction such as 1.5 or a text is refused.
    // Missing or null keeps the default of WatchOptions.
    if (auto delay = options->find("delayMs"); delay != options->end() && !delay->is_null()) {
        if (!delay->is_number_integer() || delay->get<std::int64_t>() < 0)
            return make_error("the option delayMs must be a number of milliseconds");
        watch.delay = std::chrono::milliseconds(delay->get<std::int64_t>());
    }
    std::vector<stdfs::path> roots;
    for (const auto& text : *texts) {
        auto path = joined_path(text, *options, "baseDir", app);
        if (!path) return path.error();
        auto entry = scope(app).check(*path, LastSegment::Follow);
        if (!entry) return entry.error();
        // Only the checked path is kept for the watcher; the rest of the entry goes at the end of
        // this pass.
        roots.push_back(std::move(entry->path));
    }
    const std::string& window = args.origin().window_label;
    // Held from the count to the insertion. Otherwise two calls that both count 63 would both go
    // on, and the page would end up with 65 watches.
    std::lock_guard lock(watch_mutex_);
    std::size_t held = 0;
    // The comparison adds 1 for a watch of this window and 0 for another's, so pages do not use up
    // each other's allowance.
    for (const auto& [rid, w] : watchers_) held += w.window_label == window;
    // Refused before FsWatcher::start, so a request over the limit spends no inotify instance.
    if (held >= kMaxWatchesPerPage)
        return make_error("This page already holds " + std::to_string(kMaxWatchesPerPage) +
                          " watches, the most one page may hold. Stop one (unwatch) before starting another; nothing "
                          "new is watched.");
    std::uint64_t rid = next_rid_++;
    // The callback keeps a reference to `app`, so a watcher must end before the App does. The rid
    // is passed in because the page tells its watches apart by the rid in each event.
    auto watcher = FsWatcher::start(rid, roots, watch, scope(app),
                                    [&app](Json payload) { app.emit(kWatchEvent, std::move(payload)); });
    if (!watcher) return watcher.error();
    // The label is copied here, since `window` refers into the arguments of this call. A failed
    // start has already returned, so the table holds only running watches.
    watchers_[rid] = Watch{window, std::move(*watcher)};
    return Json(rid);
}

// A page's watches go with it; they are not worth a line in the note.
std::vector<std::string> FsPlugin::page_reset(App&, const PageReset& reset) {
    const std::string& window_label = reset.window_label;
    // Declared before the locked block so that it outlives the lock; ending a watcher inside would
    // keep other watch commands waiting for its thread.
    std::vector<std::unique_ptr<FsWatcher>> gone;
    {
        std::lock_guard lock(watch_mutex_);
        for (auto it = watchers_.begin(); it != watchers_.end();) {
            if (it->second.window_label == window_label) {
                // The watcher is moved out first, so the erase below destroys an empty pointer.
                // erase returns the next position, which is why only the other branch advances.
                gone.push_back(std::move(it->second.watcher));
                it = watchers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Each watcher's thread ends as `gone` goes, outside the lock.
    return {};
}

// Registers the commands by name. Handlers mostly differ in three choices: follow or keep a final
// link, check one entry or the whole tree, and what to reply.
FsPlugin::FsPlugin() {
    command("read_dir", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto entry = followed(args, app);
        if (!entry) return entry.error();
        auto items = list_folder(*entry);
        if (!items) return items.error();
        // Starts as an array because a default Json is null: an empty folder must answer []. An
        // entry of type Other, such as a pipe, is listed with all three flags false.
        Json entries = Json::array();
        for (const auto& item : *items)
            entries.push_back({{"name", item.name},
                               {"isDirectory", item.type == EntryType::Folder},
                               {"isFile", item.type == EntryType::File},
                               {"isSymlink", item.type == EntryType::Link}});
        return entries;
    });
    command("read_file", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto entry = followed(args, app);
        if (!entry) return entry.error();
        // The limit is lower than for text because a byte can take four characters in the reply
        // ("255,"), so 8 MiB can grow to about 32 MiB.
        auto bytes = read_checked(*entry, kMaxByteReadBytes);
        if (!bytes) return bytes.error();
        Json out = Json::array();
        // Going through unsigned char matters where char is signed: the byte 0xFF must answer 255,
        // not -1.
        for (unsigned char c : *bytes) out.push_back(c);
        return out;
    });
    command("read_text_file", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto entry = followed(args, app);
        if (!entry) return entry.error();
        auto text = read_checked(*entry, kMaxTextReadBytes);
        if (!text) return text.error();
        return Json(std::move(*text));  // the reply replaces bytes that are not UTF-8
    });
    // The page's bridge sends a Uint8Array as a bytes payload, which carries no keys: the
    // arguments then travel as a line of JSON in front of the file's bytes.
    raw_command("write_file", [this](shell::Invoke& call, App& app) {
        // Both payload forms are reduced to the same pair: `header` with the named arguments and
        // `data` with the bytes. Everything after the branches is then shared.
        Json header;
        std::string data;
        if (auto* bytes = std::get_if<shell::Bytes>(&call.payload)) {
            auto& raw = bytes->data;
            // The first newline ends the arguments. JSON escapes newlines inside strings, so a
            // one-line header cannot contain one, and later newlines belong to the file: after the
            // header's "\n", the bytes 10, 0, 200 are all content.
            auto newline = std::find(raw.begin(), raw.end(), static_cast<std::uint8_t>('\n'));
            if (newline == raw.end()) {
                call.responder.reject("command write_file got bytes without its arguments line");
                return;
            }
            // The last argument turns exceptions off, so malformed text comes back as a discarded
            // value and is answered with a rejection.
            header = Json::parse(raw.begin(), newline, nullptr, false);
            if (header.is_discarded() || !header.is_object()) {
                call.responder.reject("command write_file got an arguments line that is not a JSON object");
                return;
            }
            // With nothing after the newline this is an empty range, and the file is written
            // empty.
            data.assign(newline + 1, raw.end());
        } else {
            const Json& args = std::get<Json>(call.payload);
            // Arguments that are not an object become an empty one and so end in the missing-key
            // reply below. It is a copy because `data` is erased from it later.
            header = args.is_object() ? args : Json::object();
            auto it = header.find("data");
            if (it == header.end() || it->is_null()) {
                call.responder.reject("command write_file missing required key data");
                return;
            }
            if (!it->is_array()) {
                call.responder.reject("invalid args `data` for command `write_file`: expected a sequence of bytes");
                return;
            }
            for (const auto& b : *it) {
                // Checked before narrowing to a char, where 256 would turn into 0. The file is not
                // opened until the whole list has passed.
                if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
                    call.responder.reject("invalid args `data` for command `write_file`: expected a sequence of bytes");
                    return;
                }
                data.push_back(static_cast<char>(b.get<unsigned>()));
            }
            // The array has been turned into bytes and need not travel further. `it` is invalid
            // from here on.
            header.erase("data");
        }
        // Rebuilds the call with the header as its payload, so `write` finds path and options by
        // key in either form. The responder moves along, so `call` can no longer answer.
        shell::Invoke routed{call.command, std::move(header), std::move(call.responder), call.origin};
        shell::run_routed(Route::Blocking, std::move(routed), app,
                          [this, data = std::move(data)](const ArgReader& args, App& a) {
                              // The closure owns the bytes, because the locals of this handler may
                              // be gone when it runs; `write` only views them.
                              return write(args, a, data);
                          });
    });
    command("write_text_file", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto data = args.required<std::string>("data");
        if (!data) return data.error();
        return write(args, app, *data);
    });
    command("mkdir", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto options = options_of(args);
        if (!options) return options.error();
        auto recursive = flag(*options, "recursive", false);
        if (!recursive) return recursive.error();
        // `recursive` has no part in the check; it only tells make_folder whether to create
        // missing parents and accept an existing folder.
        auto entry = checked(args, *options, "path", "baseDir", app, LastSegment::Follow);
        if (!entry) return entry.error();
        if (auto r = make_folder(*entry, *recursive); !r) return r.error();
        return Json(nullptr);
    });
    command("remove", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto options = options_of(args);
        if (!options) return options.error();
        auto recursive = flag(*options, "recursive", false);
        if (!recursive) return recursive.error();
        // Keep makes a link itself the thing removed. The whole tree is checked only for a
        // recursive remove, since without it a folder that has content is refused anyway.
        auto entry = checked(args, *options, "path", "baseDir", app, LastSegment::Keep, *recursive);
        if (!entry) return entry.error();
        if (auto r = remove_entry(*entry, *recursive); !r) return r.error();
        return Json(nullptr);
    });
    command("rename", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto options = options_of(args);
        if (!options) return options.error();
        // A rename carries everything below the entry with it, so both ends get the whole check.
        // Each path has its own base key and may start from a different folder. Both are checked
        // before anything moves.
        auto from = checked(args, *options, "oldPath", "oldPathBaseDir", app, LastSegment::Keep, true);
        if (!from) return from.error();
        auto to = checked(args, *options, "newPath", "newPathBaseDir", app, LastSegment::Keep, true);
        if (!to) return to.error();
        if (auto r = rename_entry(*from, *to); !r) return r.error();
        return Json(nullptr);
    });
    command("exists", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        // A path the scope refuses is an error, not false, so the page can tell "not allowed" from
        // "not there".
        auto entry = followed(args, app);
        if (!entry) return entry.error();
        return Json(entry_exists(*entry));
    });
    command("watch", Route::Blocking, [this](const ArgReader& args, App& app) { return watch(args, app); });
    command("unwatch", Route::Blocking, [this](const ArgReader& args, App&) -> Result<Json> {
        auto rid = args.required<std::uint64_t>("rid");
        if (!rid) return rid.error();
        // Outlives the lock below for the same reason as in page_reset.
        std::unique_ptr<FsWatcher> gone;
        {
            std::lock_guard lock(watch_mutex_);
            auto it = watchers_.find(*rid);
            // Also the answer to a second unwatch of the same id, and to one sent after a page
            // reset took the watch.
            if (it == watchers_.end()) return make_error("There is no watch with the id " + std::to_string(*rid) + ".");
            gone = std::move(it->second.watcher);
            watchers_.erase(it);
        }
        return Json(nullptr);  // the watcher's thread ends as `gone` goes
    });
}

}  // namespace

std::unique_ptr<shell::Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace korvel::fs_plugin
