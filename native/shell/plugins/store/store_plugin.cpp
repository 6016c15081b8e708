/*
 * Answers the store commands by mapping numeric ids to loaded StoreFile objects. A caller first
 * loads a path and gets an id; the other commands, apart from the lookup by path, pass that id
 * back and are routed through on_store, which finds the store and runs the command's body on it.
 * One mutex guards the map and the stores in it, and it stays held during file access, so a slow
 * disk delays commands on other stores too.
 */
#include "store_plugin.hpp"

#include "korvel/shell/app.hpp"
#include "store_file.hpp"

#include <map>
#include <mutex>

namespace korvel::store_plugin {

using shell::App;
using shell::ArgReader;
using shell::Json;
using shell::make_error;
using shell::Result;
using shell::Route;

namespace {

// The store's file relative to the application-data folder.
Result<std::filesystem::path> store_path(const ArgReader& args) {
    auto text = args.required<shell::SystemString>("path");
    if (!text) return text.error();
    std::filesystem::path relative(*text);
    // Each part is checked, not just the first, because "a/../../b.json" starts harmlessly and
    // still climbs out. The filename test below refuses "prefs/", which names a folder and no
    // file.
    bool plain = !text->empty() && relative.is_relative();
    for (const auto& part : relative) plain = plain && part != ".." && part != ".";
    if (!plain || relative.filename().empty())
        return make_error("The store path \"" + *text +
                          "\" must name a file inside the application-data folder (no \"..\", not absolute).");
    return relative;
}

// The command handlers capture this, so the plugin object must stay at its address for as long as
// commands can arrive.
class StorePlugin final : public shell::TablePlugin {
public:
    StorePlugin();
    std::string name() const override { return "store"; }

private:
    using Body = std::function<Result<Json>(StoreFile&, const ArgReader&)>;
    // A command on one loaded store, under the plugin's lock.
    void on_store(std::string name, Body body) {
        // The body runs with mutex_ held and must not lock it again, since std::mutex is not
        // recursive. The store reference it receives is meant for use during the call only.
        command(std::move(name), Route::Blocking,
                [this, body = std::move(body)](const ArgReader& args, App&) -> Result<Json> {
                    auto rid = args.required<std::uint64_t>("rid");
                    if (!rid) return rid.error();
                    std::lock_guard lock(mutex_);
                    auto it = stores_.find(*rid);
                    if (it == stores_.end())
                        return make_error("There is no loaded store with the id " + std::to_string(*rid) + ".");
                    return body(*it->second, args);
                });
    }

    std::mutex mutex_;
    // Ids start at 1 and only count up, so none is given out twice while the plugin lives.
    std::uint64_t next_rid_ = 1;
    // Nothing removes an entry, so an id stays valid until the plugin is destroyed. Only a store
    // whose first read succeeded gets in.
    std::map<std::uint64_t, std::unique_ptr<StoreFile>> stores_;
};

// Turns a result without a value into the null reply that callers expect on success, and passes an
// error through.
Result<Json> done(Result<void> r) {
    if (!r) return r.error();
    return Json(nullptr);
}

StorePlugin::StorePlugin() {
    command("load", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto relative = store_path(args);
        if (!relative) return relative.error();
        const auto path = app.paths().app_data() / *relative;
        auto options = args.optional<Json>("options");
        // The result holds an optional: an argument that could not be read is an error, while an
        // absent one leaves the defaults empty and automatic saving on. Options that are not an
        // object, such as 5, are ignored in the same way.
        if (!options) return options.error();
        Json defaults = Json::object();
        bool auto_save = true;
        if (*options && (*options)->is_object()) {
            const Json& o = **options;
            if (auto d = o.find("defaults"); d != o.end() && !d->is_null()) {
                if (!d->is_object()) return make_error("the option defaults must be an object");
                defaults = *d;
            }
            if (auto a = o.find("autoSave"); a != o.end() && !a->is_null()) {
                // A number (a debounce in other shells) also means "save after changes".
                if (!a->is_boolean() && !a->is_number()) return make_error("the option autoSave must be true or false");
                // A number turns saving on whatever its value, so 0 does too; only false turns it
                // off.
                auto_save = a->is_boolean() ? a->get<bool>() : true;
            }
        }
        // Held from the search to the insertion. Otherwise two loads of the same path could both
        // find nothing and create two stores, each overwriting the other's file.
        std::lock_guard lock(mutex_);
        // A store that is already loaded keeps its values, defaults and saving mode; the options
        // of this call were checked but have no further effect.
        for (const auto& [rid, store] : stores_)
            if (store->path() == path) return Json(rid);
        auto store = std::make_unique<StoreFile>(app.paths().app_data(), *relative, std::move(defaults), auto_save);
        // On failure the new store is dropped before an id is taken, so a later load of the same
        // path reads the file afresh.
        if (auto r = store->reload(); !r) return r.error();
        std::uint64_t rid = next_rid_++;
        stores_[rid] = std::move(store);
        return Json(rid);
    });
    command("get_store", Route::Blocking, [this](const ArgReader& args, App& app) -> Result<Json> {
        auto relative = store_path(args);
        if (!relative) return relative.error();
        const auto path = app.paths().app_data() / *relative;
        std::lock_guard lock(mutex_);
        // Looks only at loaded stores and does not touch the disk, so a file that exists but was
        // not loaded also answers null.
        for (const auto& [rid, store] : stores_)
            if (store->path() == path) return Json(rid);
        return Json(nullptr);
    });
    on_store("get", [](StoreFile& s, const ArgReader& args) -> Result<Json> {
        auto key = args.required<std::string>("key");
        if (!key) return key.error();
        auto it = s.values().find(*key);
        // The flag tells an absent key from a stored null: the first gives [null, false], the
        // second [null, true].
        if (it == s.values().end()) return Json::array({nullptr, false});
        return Json::array({*it, true});
    });
    on_store("set", [](StoreFile& s, const ArgReader& args) -> Result<Json> {
        auto key = args.required<std::string>("key");
        if (!key) return key.error();
        auto value = args.optional<Json>("value");
        if (!value) return value.error();
        // A call without a value stores null under the key rather than failing or removing it.
        return done(s.set(*key, value->value_or(Json(nullptr))));
    });
    on_store("has", [](StoreFile& s, const ArgReader& args) -> Result<Json> {
        auto key = args.required<std::string>("key");
        if (!key) return key.error();
        return Json(s.values().contains(*key));
    });
    on_store("delete", [](StoreFile& s, const ArgReader& args) -> Result<Json> {
        auto key = args.required<std::string>("key");
        if (!key) return key.error();
        auto had = s.erase(*key);
        if (!had) return had.error();
        return Json(*had);
    });
    on_store("clear", [](StoreFile& s, const ArgReader&) { return done(s.clear()); });
    on_store("reset", [](StoreFile& s, const ArgReader&) { return done(s.reset()); });
    on_store("keys", [](StoreFile& s, const ArgReader&) -> Result<Json> {
        Json out = Json::array();
        for (const auto& [key, value] : s.values().items()) out.push_back(key);
        return out;
    });
    on_store("values", [](StoreFile& s, const ArgReader&) -> Result<Json> {
        Json out = Json::array();
        for (const auto& [key, value] : s.values().items()) out.push_back(value);
        return out;
    });
    on_store("entries", [](StoreFile& s, const ArgReader&) -> Result<Json> {
        Json out = Json::array();
        // An explicit array for each pair keeps the reply a list of [key, value] lists, not a JSON
        // object.
        for (const auto& [key, value] : s.values().items()) out.push_back(Json::array({key, value}));
        return out;
    });
    on_store("length", [](StoreFile& s, const ArgReader&) -> Result<Json> { return Json(s.values().size()); });
    on_store("reload", [](StoreFile& s, const ArgReader&) { return done(s.reload()); });
    on_store("save", [](StoreFile& s, const ArgReader&) { return done(s.save()); });
}

}  // namespace

std::unique_ptr<shell::Plugin> make_store_plugin() { return std::make_unique<StorePlugin>(); }

}  // namespace korvel::store_plugin
