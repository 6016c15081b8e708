#pragma once
// A GLib main context of the current thread alone, made its thread default while this lives:
// the sources of a blocking HTTP session made on a worker then never land on the event loop's.

#include <glib.h>

namespace korvel::shell {

class ThreadContext {
public:
    ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~ThreadContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

private:
    GMainContext* context_;
};

}  // namespace korvel::shell
