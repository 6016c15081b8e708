#include "korvel/shell/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace korvel::shell::main_thread {

namespace {

std::atomic<std::thread::id> g_main_id{};
std::atomic<bool> g_reported{false};

bool checks_from_environment() {
#ifndef NDEBUG
    return true;
#else
    const char* value = std::getenv("KORVEL_THREAD_CHECKS");
    return value && std::strcmp(value, "1") == 0;
#endif
}

}  // namespace

void adopt_current() { g_main_id.store(std::this_thread::get_id()); }

bool is_current() { return g_main_id.load() == std::this_thread::get_id(); }

bool checks_enabled() {
    static const bool enabled = checks_from_environment();
    return enabled;
}

void check(const char* what) {
    if (is_current()) return;
    if (checks_enabled()) {
        std::fprintf(stderr, "[shell] %s ran off the main thread\n", what);
        std::fflush(stderr);
        std::abort();
    }
    if (!g_reported.exchange(true)) std::fprintf(stderr, "[shell] %s ran off the main thread\n", what);
}

void post(std::function<void()> job) {
    if (is_current()) {
        job();
        return;
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}  // namespace korvel::shell::main_thread
