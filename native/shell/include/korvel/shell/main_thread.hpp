#pragma once
// The main (event-loop) thread: the only thread that may touch GTK, WebKit or JavaScriptCore.
//
// Workers reach those objects only through handles made here, whose last release is carried
// to the main thread, and through `post`, which always queues from a worker (a GLib invoke
// would run the job on the worker itself whenever the loop is not holding its context, at
// start-up and at shutdown).

#include <functional>
#include <memory>
#include <utility>

namespace korvel::shell::main_thread {

// The calling thread is the main thread from now on. The application calls this once,
// before any worker starts; tests call it on their own thread.
void adopt_current();
bool is_current();

// Runs `job` on the main thread: at once when called there, otherwise queued to the default
// GLib context in the order of the calls.
void post(std::function<void()> job);

// Fails loudly (a message naming `what`, then abort) when called off the main thread in a
// checked run: debug builds, and any process started with KORVEL_THREAD_CHECKS=1 (the tests
// do). Elsewhere it reports the first offence on standard error and carries on.
void check(const char* what);
bool checks_enabled();

// Shared ownership of an object that must die on the main thread: whichever thread drops the
// last reference, the object is destroyed there.
template <class T, class... Args>
std::shared_ptr<T> make_shared_owned(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* object) {
        if (is_current()) {
            delete object;
            return;
        }
        post([object] { delete object; });
    });
}

}  // namespace korvel::shell::main_thread
