#pragma once
// Worker threads for commands that must not run on the main thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel::shell {

// A pool that starts a thread only when every thread it has is busy, up to a cap,
// and lets a thread go after it has been idle for a while.
class WorkerPool {
public:
    WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task);

    std::size_t thread_count() const;

private:
    void work();
    void reap_finished_locked();

    const std::size_t max_threads_;
    const std::chrono::milliseconds idle_timeout_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_;
    std::size_t idle_ = 0;
    std::size_t live_ = 0;
    bool stopping_ = false;
};

// The asynchronous runtime: a pool the size of the machine for ordinary tasks, and a
// pool for blocking work that grows with demand. Every pending terminal read parks
// one blocking worker, so that pool must never be sized to the cores.
class TaskRuntime {
public:
    using MainPoster = std::function<void(std::function<void()>)>;

    explicit TaskRuntime(MainPoster post_to_main);

    void spawn(std::function<void()> task) { tasks_.submit(std::move(task)); }
    void spawn_blocking(std::function<void()> task) { blocking_.submit(std::move(task)); }
    // Runs `fn` on the main (event-loop) thread.
    void run_on_main(std::function<void()> fn) const { post_to_main_(std::move(fn)); }

    std::size_t blocking_threads() const { return blocking_.thread_count(); }

    static constexpr std::size_t kMaxBlockingThreads = 512;

private:
    MainPoster post_to_main_;
    WorkerPool tasks_;
    WorkerPool blocking_;
};

// Posts to the default GLib main context, which the GTK main loop runs.
TaskRuntime::MainPoster glib_main_poster();

}  // namespace korvel::shell
