/*
 * Runs tasks on threads that are started when needed and leave when idle. submit queues a task and
 * either starts a thread or wakes one; work takes tasks in order until it times out or the pool
 * stops. mutex_ guards the queue and the counters and is released while a task runs. TaskRuntime
 * holds two such pools, one sized by the number of cores and one for blocking work.
 */
#include "korvel/shell/task_runtime.hpp"

#include "korvel/shell/main_thread.hpp"

#include <algorithm>
#include <memory>

namespace korvel::shell {

// At least one thread, or submit could queue work that nothing runs.
WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(std::max<std::size_t>(1, max_threads)), idle_timeout_(idle_timeout) {}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Taken out under the lock but joined without it, since the workers need the lock to
        // finish. They empty the queue before they heed stopping_.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return live_;
}

void WorkerPool::submit(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    reap_finished_locked();
    // Compared with the whole queue because a woken worker counts as idle until it runs: with one
    // idle and two queued, another thread starts.
    if (idle_ < queue_.size() && live_ < max_threads_) {
        ++live_;
        threads_.emplace_back([this] { work(); });
    } else {
        wake_.notify_one();
    }
}

// Threads that left on their own are joined here, so the vector does not grow forever.
void WorkerPool::reap_finished_locked() {
    if (finished_.empty()) return;
    for (auto id : finished_) {
        auto it = std::find_if(threads_.begin(), threads_.end(),
                               [id](const std::thread& t) { return t.get_id() == id; });
        if (it != threads_.end()) {
            // The leaving thread added its id as its last step under the lock, so this join is
            // short.
            it->join();
            threads_.erase(it);
        }
    }
    finished_.clear();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        // False only when the time ran out with nothing queued and no stop asked for.
        bool got = wake_.wait_for(lock, idle_timeout_, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (!queue_.empty()) {
            auto task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            task();
            task = nullptr;  // release captured state before taking the lock again
            lock.lock();
            continue;
        }
        if (stopping_ || !got) break;
    }
    --live_;
    if (!stopping_) finished_.push_back(std::this_thread::get_id());
}

// hardware_concurrency may return 0 when the number is not known, hence the floor of two.
TaskRuntime::TaskRuntime(MainPoster post_to_main)
    : post_to_main_(std::move(post_to_main)),
      tasks_(std::max(2u, std::thread::hardware_concurrency()), std::chrono::seconds(30)),
      blocking_(kMaxBlockingThreads, std::chrono::seconds(10)) {}

TaskRuntime::MainPoster glib_main_poster() {
    return [](std::function<void()> fn) { main_thread::post(std::move(fn)); };
}

}  // namespace korvel::shell
