#include "korvel/shell/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace korvel::shell::main_thread {

namespace {

std::atomic<std::thread::id> g_main_id{};
std::atomic<bool> g_reported{false};

// GLib hands a posted job from the worker to the main thread under its own futex locks, which
// ThreadSanitizer cannot see; without being told, it takes the job's data for a race between
// the worker that wrote it and the main thread that runs it.
void handed_over([[maybe_unused]] void* job) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(job);
#endif
}

void taken_over([[maybe_unused]] void* job) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(job);
#endif
}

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
    auto* queued = new std::function<void()>(std::move(job));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            taken_over(data);
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    handed_over(queued);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}  // namespace korvel::shell::main_thread
