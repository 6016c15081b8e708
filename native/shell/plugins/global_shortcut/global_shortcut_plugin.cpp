/*
 * Serves the page's three shortcut commands by parsing the text and passing it to one KeyGrabs
 * object, which owns the X connection. That object is made by the first registration whose text
 * parses, so the other paths must cope with its absence. Key events travel back through the
 * callback given at that moment and leave as app events.
 */
#include "global_shortcut_plugin.hpp"

#include "accelerator.hpp"
#include "key_grabs.hpp"
#include "korvel/shell/app.hpp"

#include <memory>
#include <string>
#include <vector>

namespace korvel::global_shortcut {

using shell::App;
using shell::ArgReader;
using shell::Json;
using shell::Result;

namespace {

class GlobalShortcutPlugin final : public shell::TablePlugin {
public:
    GlobalShortcutPlugin() {
        command("register", shell::Route::Inline,
                [this](const ArgReader& args, App& app) -> Result<Json> { return register_shortcut(args, app); });
        command("unregister", shell::Route::Inline, [this](const ArgReader& args, App&) -> Result<Json> {
            auto shortcut = args.required<std::string>("shortcut");
            if (!shortcut) return shortcut.error();
            // Without a display opened so far nothing can be registered, so there is nothing to
            // undo and the answer is still null.
            if (grabs_) grabs_->ungrab(*shortcut);
            return Json(nullptr);
        });
        command("is_registered", shell::Route::Inline, [this](const ArgReader& args, App&) -> Result<Json> {
            auto shortcut = args.required<std::string>("shortcut");
            if (!shortcut) return shortcut.error();
            return Json(grabs_ && grabs_->holds(*shortcut));
        });
    }

    std::string name() const override { return "global-shortcut"; }

    // Lets go of the combinations but keeps the connection, which the next registration reuses.
    std::vector<std::string> page_reset(App&, const shell::PageReset&) override {
        // The page that comes next registers what it wants when it mounts.
        if (grabs_) grabs_->ungrab_all();
        return {};
    }

private:
    Result<Json> register_shortcut(const ArgReader& args, App& app) {
        auto shortcut = args.required<std::string>("shortcut");
        if (!shortcut) return shortcut.error();
        // Parsed before the display is opened, so a malformed text gets its own error even where
        // no display exists.
        auto accelerator = parse_accelerator(*shortcut);
        if (!accelerator) return accelerator.error();
        if (!grabs_) {
            // The display is opened on first use, so a start without one loses nothing else.
            auto opened = KeyGrabs::open([&app](const std::string& which, bool pressed) {
                // The callback holds the app by reference, so the app has to outlive the grabs.
                app.emit(kShortcutEvent, Json{{"shortcut", which}, {"state", pressed ? "Pressed" : "Released"}});
            });
            if (!opened) return opened.error();
            grabs_ = std::move(*opened);
        }
        // X lets a client repeat its own grab without an error, so a second registration of the
        // same text has to be caught here.
        if (grabs_->holds(*shortcut))
            return shell::make_error("The shortcut \"" + *shortcut + "\" is already registered");
        auto grabbed = grabs_->grab(*shortcut, *accelerator);
        if (!grabbed) return grabbed.error();
        return Json(nullptr);
    }

    std::unique_ptr<KeyGrabs> grabs_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_global_shortcut_plugin() { return std::make_unique<GlobalShortcutPlugin>(); }

}  // namespace korvel::global_shortcut
