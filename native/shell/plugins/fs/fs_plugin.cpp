#include "fs_plugin.hpp"

#include "file_io.hpp"
#include "fs_scope.hpp"
#include "fs_watcher.hpp"
#include "korvel/shell/app.hpp"

#include <sys/stat.h>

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

namespace {

Result<Json> options_of(const ArgReader& args) {
    auto options = args.optional<Json>("options");
    if (!options) return options.error();
    if (!*options) return Json::object();
    if (!(*options)->is_object())
        return make_error("invalid args `options` for command `" + args.command() + "`: expected a map");
    return **options;
}

Result<bool> flag(const Json& options, const char* key, bool fallback) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) return make_error(std::string("the option ") + key + " must be true or false");
    return it->get<bool>();
}

// `key` of the arguments as a path, joined to the base folder named by `base_key` of the options.
Result<stdfs::path> path_arg(const ArgReader& args, const Json& options, std::string_view key, const char* base_key,
                             App& app) {
    auto text = args.required<std::string>(key);
    if (!text) return text.error();
    if (text->empty()) return make_error("The path is empty.");
    stdfs::path path(*text);
    auto base = options.find(base_key);
    if (base != options.end() && !base->is_null()) {
        if (!base->is_number_integer()) return make_error(std::string("the option ") + base_key + " must be a number");
        auto folder = app.paths().base_directory(base->get<int>());
        if (!folder) return make_error("There is no base folder number " + base->dump() + ".");
        if (path.is_absolute()) return make_error("The path \"" + *text + "\" must be relative to its base folder.");
        path = *folder / path;
    }
    if (!path.is_absolute()) return make_error("The path \"" + *text + "\" is not absolute.");
    return path;
}

std::string failure(const char* what, const stdfs::path& path, const std::error_code& ec, const char* unchanged) {
    return std::string("Could not ") + what + " \"" + path.string() + "\": " + ec.message() + ". " + unchanged;
}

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

class FsPlugin final : public shell::TablePlugin {
public:
    FsPlugin();
    std::string name() const override { return "fs"; }

private:
    const PathScope& scope(App& app) {
        std::call_once(scope_once_, [&] { scope_.emplace(app.context().fs_scope, app.paths()); });
        return *scope_;
    }
    Result<stdfs::path> checked(const ArgReader& args, const Json& options, std::string_view key, const char* base_key,
                                App& app, LastSegment last, bool whole = false) {
        auto path = path_arg(args, options, key, base_key, app);
        if (!path) return path.error();
        return whole ? scope(app).check_whole(*path, last) : scope(app).check(*path, last);
    }
    // The argument "path", resolved through links and checked: what reads act on.
    Result<stdfs::path> followed(const ArgReader& args, App& app) {
        auto options = options_of(args);
        if (!options) return options.error();
        return checked(args, *options, "path", "baseDir", app, LastSegment::Follow);
    }
    Result<Json> write(const ArgReader& args, App& app, std::string_view data);

    std::once_flag scope_once_;
    std::optional<PathScope> scope_;
    std::mutex watch_mutex_;
    std::uint64_t next_rid_ = 1;
    std::map<std::uint64_t, std::unique_ptr<FsWatcher>> watchers_;
};

Result<Json> FsPlugin::write(const ArgReader& args, App& app, std::string_view data) {
    auto options = options_of(args);
    if (!options) return options.error();
    auto mode = write_mode(*options);
    if (!mode) return mode.error();
    auto path = checked(args, *options, "path", "baseDir", app, LastSegment::Follow);
    if (!path) return path.error();
    if (auto r = write_regular_file(*path, data, *mode); !r) return r.error();
    return Json(nullptr);
}

FsPlugin::FsPlugin() {
    command("read_dir", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto path = followed(args, app);
        if (!path) return path.error();
        std::error_code ec;
        stdfs::directory_iterator it(*path, ec), end;
        if (ec) return make_error(failure("list", *path, ec, "Nothing was read."));
        Json entries = Json::array();
        for (; it != end; it.increment(ec)) {
            auto type = it->symlink_status(ec).type();
            entries.push_back({{"name", it->path().filename().string()},
                               {"isDirectory", type == stdfs::file_type::directory},
                               {"isFile", type == stdfs::file_type::regular},
                               {"isSymlink", type == stdfs::file_type::symlink}});
        }
        if (ec) return make_error(failure("list", *path, ec, "Nothing was read."));
        return entries;
    });
    command("read_file", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto path = followed(args, app);
        if (!path) return path.error();
        auto bytes = read_regular_file(*path);
        if (!bytes) return bytes.error();
        Json out = Json::array();
        for (unsigned char c : *bytes) out.push_back(c);
        return out;
    });
    command("read_text_file", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto path = followed(args, app);
        if (!path) return path.error();
        auto text = read_regular_file(*path);
        if (!text) return text.error();
        return Json(std::move(*text));  // the reply replaces bytes that are not UTF-8
    });
    // The page's bridge sends a Uint8Array as a bytes payload, which carries no keys: the
    // arguments then travel as a line of JSON in front of the file's bytes.
    raw_command("write_file", [this](shell::Invoke& call, App& app) {
        Json header;
        std::string data;
        if (auto* bytes = std::get_if<shell::Bytes>(&call.payload)) {
            auto& raw = bytes->data;
            auto newline = std::find(raw.begin(), raw.end(), static_cast<std::uint8_t>('\n'));
            if (newline == raw.end()) {
                call.responder.reject("command write_file got bytes without its arguments line");
                return;
            }
            header = Json::parse(raw.begin(), newline, nullptr, false);
            if (header.is_discarded() || !header.is_object()) {
                call.responder.reject("command write_file got an arguments line that is not a JSON object");
                return;
            }
            data.assign(newline + 1, raw.end());
        } else {
            const Json& args = std::get<Json>(call.payload);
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
                if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
                    call.responder.reject("invalid args `data` for command `write_file`: expected a sequence of bytes");
                    return;
                }
                data.push_back(static_cast<char>(b.get<unsigned>()));
            }
            header.erase("data");
        }
        shell::Invoke routed{call.command, std::move(header), std::move(call.responder), call.origin};
        shell::run_routed(Route::Blocking, std::move(routed), app,
                          [this, data = std::move(data)](const ArgReader& args, App& a) { return write(args, a, data); });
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
        auto path = checked(args, *options, "path", "baseDir", app, LastSegment::Follow);
        if (!path) return path.error();
        std::error_code ec;
        if (*recursive) {
            stdfs::create_directories(*path, ec);
            if (!ec && !stdfs::is_directory(*path, ec))
                return make_error("Could not create the folder \"" + path->string() + "\": a file is in the way.");
        } else if (!stdfs::create_directory(*path, ec) && !ec) {
            return make_error("Could not create the folder \"" + path->string() + "\": it already exists.");
        }
        if (ec) return make_error(failure("create the folder", *path, ec, "Nothing was changed."));
        return Json(nullptr);
    });
    command("remove", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto options = options_of(args);
        if (!options) return options.error();
        auto recursive = flag(*options, "recursive", false);
        if (!recursive) return recursive.error();
        auto path = checked(args, *options, "path", "baseDir", app, LastSegment::Keep, *recursive);
        if (!path) return path.error();
        std::error_code ec;
        if (!stdfs::exists(stdfs::symlink_status(*path, ec)))
            return make_error("Could not remove \"" + path->string() + "\": it does not exist.");
        // remove_all removes links, never what they point at.
        if (*recursive) stdfs::remove_all(*path, ec);
        else stdfs::remove(*path, ec);
        if (ec) return make_error(failure("remove", *path, ec, "It may be partly removed."));
        return Json(nullptr);
    });
    command("rename", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto options = options_of(args);
        if (!options) return options.error();
        auto from = checked(args, *options, "oldPath", "oldPathBaseDir", app, LastSegment::Keep, true);
        if (!from) return from.error();
        auto to = checked(args, *options, "newPath", "newPathBaseDir", app, LastSegment::Keep, true);
        if (!to) return to.error();
        std::error_code ec;
        stdfs::rename(*from, *to, ec);
        if (ec)
            return make_error("Could not rename \"" + from->string() + "\" to \"" + to->string() + "\": " + ec.message() +
                              ". Nothing was changed.");
        return Json(nullptr);
    });
    command("exists", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto path = followed(args, app);
        if (!path) return path.error();
        struct stat st {};
        return Json(::lstat(path->c_str(), &st) == 0);
    });
    command("watch", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto options = options_of(args);
        if (!options) return options.error();
        auto texts = args.required<std::vector<std::string>>("paths");
        if (!texts) return texts.error();
        if (texts->empty()) return make_error("There is nothing to watch: the list of paths is empty.");
        WatchOptions watch;
        auto recursive = flag(*options, "recursive", false);
        if (!recursive) return recursive.error();
        watch.recursive = *recursive;
        if (auto delay = options->find("delayMs"); delay != options->end() && !delay->is_null()) {
            if (!delay->is_number_integer() || delay->get<std::int64_t>() < 0)
                return make_error("the option delayMs must be a number of milliseconds");
            watch.delay = std::chrono::milliseconds(delay->get<std::int64_t>());
        }
        std::vector<stdfs::path> roots;
        for (const auto& text : *texts) {
            Json one{{"path", text}};
            shell::Payload payload = one;
            ArgReader reader(args.command(), payload);
            auto path = checked(reader, *options, "path", "baseDir", app, LastSegment::Follow);
            if (!path) return path.error();
            roots.push_back(std::move(*path));
        }
        std::lock_guard lock(watch_mutex_);
        std::uint64_t rid = next_rid_++;
        auto watcher = FsWatcher::start(rid, roots, watch, scope(app),
                                        [&app](Json payload) { app.emit(kWatchEvent, std::move(payload)); });
        if (!watcher) return watcher.error();
        watchers_[rid] = std::move(*watcher);
        return Json(rid);
    });
    command("unwatch", Route::Blocking, [this](const ArgReader& args, App&) -> Result<Json> {
        auto rid = args.required<std::uint64_t>("rid");
        if (!rid) return rid.error();
        std::unique_ptr<FsWatcher> gone;
        {
            std::lock_guard lock(watch_mutex_);
            auto it = watchers_.find(*rid);
            if (it == watchers_.end()) return make_error("There is no watch with the id " + std::to_string(*rid) + ".");
            gone = std::move(it->second);
            watchers_.erase(it);
        }
        return Json(nullptr);  // the watcher's thread ends as `gone` goes
    });
}

}  // namespace

std::unique_ptr<shell::Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace korvel::fs_plugin
