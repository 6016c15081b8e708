#include "korvel/shell/app.hpp"
#include "korvel/shell/system_error.hpp"

#include "../core_plugins.hpp"
#include "korvel/shell/cloud_origin.hpp"
#include "rendering.hpp"
#include "web_host.hpp"
#include "window_icons.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

namespace korvel::shell {

namespace {

[[noreturn]] void fail_startup(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(kStartupFailureExitCode);
}

[[noreturn]] void fail_run(const std::string& error) { fail_startup("error while running KorvelSpace: " + error); }

// The generated context is large; it is built on a thread with a stack of its own.
Context build_context_on_thread(Context (*make_context)()) {
    struct Job {
        Context (*make)();
        std::optional<Context> context;
        std::string error;
    } job{make_context, std::nullopt, {}};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* data) -> void* {
            auto* j = static_cast<Job*>(data);
            try {
                j->context = j->make();
            } catch (const std::exception& e) {
                j->error = e.what();
            } catch (...) {
                j->error = "unknown error";
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) fail_startup(std::string("unable to create thread with 8MiB stack: ") + shell::system_error_text(rc));
    pthread_join(thread, nullptr);
    if (!job.context) fail_startup("the generated application context failed during creation: " + job.error);
    return std::move(*job.context);
}

}  // namespace

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

std::vector<std::string> Builder::plugin_names() const {
    std::vector<std::string> names;
    for (const auto& p : plugins_) names.push_back(p->name());
    return names;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_handler_ = std::move(handler);
    return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
    window_event_handler_ = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Result<void> Builder::install(App& app) {
    for (auto& p : plugins_) app.add_plugin(std::move(p));
    plugins_.clear();
    for (auto& p : make_core_plugins(app.config())) app.add_plugin(std::move(p));
    for (auto& register_state : managed_)
        if (auto registered = register_state(app.state()); !registered) return registered;
    managed_.clear();
    app.set_invoke_handler(std::move(invoke_handler_));
    app.set_window_event_handler(std::move(window_event_handler_));
    return {};
}

void Builder::run(Context (*make_context)(), int argc, char** argv) {
    choose_rendering_for_this_machine();
    Context context = build_context_on_thread(make_context);

    LaunchOptions launch;
    for (int i = 0; i < argc; ++i) launch.argv.emplace_back(argv[i]);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) launch.automation = true;
    auto test_origin = test_cloud_origin(launch.automation, std::getenv(kTestCloudOriginVariable));
    if (test_origin.warning) std::fprintf(stderr, "%s\n", test_origin.warning->c_str());
    if (test_origin.origin) use_cloud_origin(context.config, *test_origin.origin);

    // The app lives until the process ends; nothing tears it down before exit.
    static std::unique_ptr<App> app;
    app = std::make_unique<App>(std::move(context), std::move(launch), glib_main_poster());
    if (auto installed = install(*app); !installed) fail_run(installed.error().message);

    static int exit_code = 0;
    app->set_exit_handler([](int code) {
        exit_code = code;
        gtk_main_quit();
    });

    // Before a display is opened: a second copy hands over and ends here.
    for (const auto& p : app->plugins())
        if (auto prepared = p->prepare(*app); !prepared) fail_run(prepared.error().message);

    // Synthetic key presses and global key grabs exist only on X11: in a Wayland session the
    // window opens through the desktop's X server (XWayland) unless the user chose a backend.
    // Set through the toolkit, not the environment, so the terminals' programs keep the session's.
    if (const char* chosen = std::getenv("GDK_BACKEND"); !chosen || !*chosen) gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = std::getenv("DISPLAY");
        fail_run(std::string("failed to open a display") +
                 (display && *display ? std::string(" (DISPLAY=") + display + ")" : " (DISPLAY is not set)"));
    }
    if (auto folders = app->paths().ensure_private_folders(); !folders) fail_run(folders.error().message);
    use_bundled_icons_for_every_window();

    auto host = WebHost::create(*app);
    if (!host) fail_run(host.error().message);
    static std::unique_ptr<WebHost> web_host;
    web_host = std::move(host).value();

    for (const auto& p : app->plugins())
        if (auto initialized = p->initialize(*app); !initialized) fail_run(initialized.error().message);

    static SetupHook setup;
    setup = std::move(setup_);
    g_idle_add(
        [](gpointer) -> gboolean {
            for (const auto& window : app->config().windows) {
                if (auto opened = web_host->open_window(window); !opened)
                    fail_startup("Failed to setup app: " + opened.error().message);
            }
            if (setup) setup(*app);
            return G_SOURCE_REMOVE;
        },
        nullptr);

    gtk_main();
    // Workers may be parked in blocking reads that never end on their own; the process ends
    // without waiting for them, as it would after its last window closed anywhere else.
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

}  // namespace korvel::shell
