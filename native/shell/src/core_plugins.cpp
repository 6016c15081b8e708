#include "core_plugins.hpp"

#include "korvel/shell/app.hpp"
#include "navigation_policy.hpp"

#include <filesystem>

namespace korvel::shell {

namespace {

namespace fs = std::filesystem;

// Event names and window labels alike.
bool valid_name(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
                  c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

Result<std::string> event_name(const ArgReader& args) {
    auto name = args.required<std::string>("event");
    if (!name) return name.error();
    if (!valid_name(*name))
        return make_error("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    return name;
}

class AppPlugin final : public TablePlugin {
public:
    explicit AppPlugin(const std::string& cloud_origin)
        : page_script_("Object.defineProperty(window, \"__KORVEL_CLOUD_ORIGIN__\", {value: " +
                       Json(cloud_origin).dump() + ", enumerable: false, configurable: false, writable: false});") {
        command("version", Route::Inline,
                [](const ArgReader&, App& app) -> Result<Json> { return Json(app.config().version); });
        command("name", Route::Inline,
                [](const ArgReader&, App& app) -> Result<Json> { return Json(app.config().product_name); });
        command("identifier", Route::Inline,
                [](const ArgReader&, App& app) -> Result<Json> { return Json(app.config().identifier); });
        command("shell_version", Route::Inline,
                [](const ArgReader&, App&) -> Result<Json> { return Json(kShellVersion); });
        command("bundle_type", Route::Inline, [](const ArgReader&, App&) -> Result<Json> { return Json(nullptr); });
        command("supports_multiple_windows", Route::Inline,
                [](const ArgReader&, App&) -> Result<Json> { return Json(true); });
        command("register_listener", Route::Inline,
                [](const ArgReader&, App&) -> Result<Json> { return Json(nullptr); });
        command("remove_listener", Route::Inline, [](const ArgReader&, App&) -> Result<Json> { return Json(nullptr); });
    }
    std::string name() const override { return "app"; }
    std::string page_script() const override { return page_script_; }

private:
    std::string page_script_;
};

class EventPlugin final : public TablePlugin {
public:
    EventPlugin() {
        command("listen", Route::Inline, [](const ArgReader& args, App& app) -> Result<Json> {
            auto event = event_name(args);
            if (!event) return event.error();
            auto handler = args.required<std::uint64_t>("handler");
            if (!handler) return handler.error();
            app.events().listen(*event, *handler);
            return Json(*handler);
        });
        command("unlisten", Route::Inline, [](const ArgReader& args, App& app) -> Result<Json> {
            auto event = event_name(args);
            if (!event) return event.error();
            auto id = args.required<std::uint64_t>("eventId");
            if (!id) return id.error();
            app.events().unlisten(*event, *id);
            return Json(nullptr);
        });
        auto emit = [](const ArgReader& args, App& app) -> Result<Json> {
            auto event = event_name(args);
            if (!event) return event.error();
            auto payload = args.optional<Json>("payload");
            if (!payload) return payload.error();
            app.events().emit(*event, payload->value_or(Json(nullptr)));
            return Json(nullptr);
        };
        command("emit", Route::Inline, emit);
        command("emit_to", Route::Inline, emit);  // one page window: every target is it
    }
    std::string name() const override { return "event"; }
};

class PathPlugin final : public TablePlugin {
public:
    PathPlugin() {
        command("resolve_directory", Route::Inline, [](const ArgReader& args, App& app) -> Result<Json> {
            auto directory = args.required<int>("directory");
            if (!directory) return directory.error();
            auto sub = args.optional<SystemString>("path");
            if (!sub) return sub.error();
            auto base = app.paths().base_directory(*directory);
            if (!base) return make_error("unknown path");
            fs::path result = *base;
            if (sub->has_value() && !(*sub)->empty()) result /= **sub;
            return Json(result.lexically_normal().string());
        });
        command("join", Route::Inline, [](const ArgReader& args, App&) -> Result<Json> {
            auto parts = args.required<std::vector<SystemString>>("paths");
            if (!parts) return parts.error();
            fs::path joined;
            for (const auto& p : *parts) joined /= p;
            return Json(joined.lexically_normal().string());
        });
        command("normalize", Route::Inline, [](const ArgReader& args, App&) -> Result<Json> {
            auto path = args.required<SystemString>("path");
            if (!path) return path.error();
            return Json(fs::path(*path).lexically_normal().string());
        });
        command("resolve", Route::Inline, [](const ArgReader& args, App&) -> Result<Json> {
            auto parts = args.required<std::vector<SystemString>>("paths");
            if (!parts) return parts.error();
            fs::path joined = fs::current_path();
            for (const auto& p : *parts) joined /= p;
            return Json(joined.lexically_normal().string());
        });
        command("dirname", Route::Inline, [](const ArgReader& args, App&) -> Result<Json> {
            auto path = args.required<SystemString>("path");
            if (!path) return path.error();
            return Json(fs::path(*path).parent_path().string());
        });
        command("basename", Route::Inline, [](const ArgReader& args, App&) -> Result<Json> {
            auto path = args.required<SystemString>("path");
            if (!path) return path.error();
            return Json(fs::path(*path).filename().string());
        });
        command("extname", Route::Inline, [](const ArgReader& args, App&) -> Result<Json> {
            auto path = args.required<SystemString>("path");
            if (!path) return path.error();
            auto ext = fs::path(*path).extension().string();
            if (ext.empty()) return make_error("no extension");
            return Json(ext.substr(1));
        });
        command("is_absolute", Route::Inline, [](const ArgReader& args, App&) -> Result<Json> {
            auto path = args.required<SystemString>("path");
            if (!path) return path.error();
            return Json(fs::path(*path).is_absolute());
        });
    }
    std::string name() const override { return "path"; }
};

// Commands on the calling window.
class WindowPlugin final : public TablePlugin {
public:
    WindowPlugin() {
        auto query = [this](std::string name, std::function<Json(Window&)> read) {
            raw_command(std::move(name), [read](Invoke& call, App& app) {
                Window* window = app.window(call.origin.window_label);
                if (!window) {
                    call.responder.reject("window not found");
                    return;
                }
                call.responder.resolve(read(*window));
            });
        };
        auto size_json = [](Size s) { return Json{{"width", s.width}, {"height", s.height}}; };
        query("title", [](Window& w) { return Json(w.title()); });
        query("inner_size", [size_json](Window& w) { return size_json(w.inner_size()); });
        query("outer_size", [size_json](Window& w) { return size_json(w.outer_size()); });
        query("outer_position", [](Window& w) {
            auto p = w.outer_position();
            return Json{{"x", p.x}, {"y", p.y}};
        });
        query("inner_position", [](Window& w) {
            auto p = w.outer_position();
            return Json{{"x", p.x}, {"y", p.y}};
        });
        query("scale_factor", [](Window& w) { return Json(w.scale_factor()); });
        query("is_decorated", [](Window& w) { return Json(w.is_decorated()); });
        query("is_resizable", [](Window& w) { return Json(w.is_resizable()); });
        query("is_maximized", [](Window& w) { return Json(w.is_maximized()); });
        query("is_minimized", [](Window& w) { return Json(w.is_minimized()); });
        query("is_focused", [](Window& w) { return Json(w.is_focused()); });
        query("is_visible", [](Window& w) { return Json(w.is_visible()); });
        query("minimize", [](Window& w) {
            w.minimize();
            return Json(nullptr);
        });
        query("maximize", [](Window& w) {
            w.maximize();
            return Json(nullptr);
        });
        query("unmaximize", [](Window& w) {
            w.unmaximize();
            return Json(nullptr);
        });
        query("toggle_maximize", [](Window& w) {
            w.toggle_maximize();
            return Json(nullptr);
        });
        query("internal_toggle_maximize", [](Window& w) {
            w.toggle_maximize();
            return Json(nullptr);
        });
        query("start_dragging", [](Window& w) {
            w.start_dragging();
            return Json(nullptr);
        });
        query("close", [](Window& w) {
            w.close();
            return Json(nullptr);
        });
        query("destroy", [](Window& w) {
            w.destroy();
            return Json(nullptr);
        });
    }
    std::string name() const override { return "window"; }
};

// A side of a preview window in pixels: a whole number from 1 to 10,000, or the default.
Result<int> window_side(const Json& options, const char* key, int fallback) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return fallback;
    if (!it->is_number()) return make_error(std::string("the window's ") + key + " is not a number");
    const double value = it->get<double>();
    if (!(value >= 1 && value <= 10000)) return make_error(std::string("the window's ") + key + " is not 1 to 10000");
    return static_cast<int>(value);
}

Result<PreviewWindowRequest> preview_request(const Json& options, const App& app) {
    if (!options.is_object()) return make_error("the window's options are not a record");
    auto text = [&](const char* key) -> const std::string* {
        auto it = options.find(key);
        return it != options.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    PreviewWindowRequest request;
    const std::string* label = text("label");
    if (!label || !valid_name(*label))
        return make_error("Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    if (app.window(*label)) return make_error("a window labelled \"" + *label + "\" already exists");
    request.label = *label;
    const std::string* url = text("url");
    if (!url) return make_error("the window's options name no address");
    if (auto refusal = refusal_to_preview(*url)) return make_error(*refusal);
    request.url = *url;
    const std::string* title = text("title");
    request.title = title ? *title : *url;
    auto width = window_side(options, "width", request.width);
    if (!width) return width.error();
    auto height = window_side(options, "height", request.height);
    if (!height) return height.error();
    request.width = *width;
    request.height = *height;
    auto sign_in = options.find("signIn");
    if (sign_in != options.end()) {
        if (!sign_in->is_boolean()) return make_error("the window's option signIn is not true or false");
        request.hands_over_links = sign_in->get<bool>();
    }
    return request;
}

// Windows of their own for web pages that refuse to be framed.
class WebviewPlugin final : public TablePlugin {
public:
    WebviewPlugin() {
        command("create_webview_window", Route::Inline, [](const ArgReader& args, App& app) -> Result<Json> {
            auto options = args.required<Json>("options");
            if (!options) return options.error();
            auto request = preview_request(*options, app);
            if (!request) return request.error();
            if (auto opened = app.open_preview_window(*request); !opened) return opened.error();
            return Json(nullptr);
        });
    }
    std::string name() const override { return "webview"; }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_core_plugins(const AppConfig& config) {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<AppPlugin>(config.cloud_origin));
    plugins.push_back(std::make_unique<EventPlugin>());
    plugins.push_back(std::make_unique<PathPlugin>());
    plugins.push_back(std::make_unique<WindowPlugin>());
    plugins.push_back(std::make_unique<WebviewPlugin>());
    return plugins;
}

}  // namespace korvel::shell
