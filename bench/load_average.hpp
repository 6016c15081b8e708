#pragma once
// The machine's load average as /proc/loadavg gives it ("1.02 0.87 0.65"): printed by each
// benchmark at its start, so that two runs on a busy machine can be compared.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

inline std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The processors this process may run on: under `taskset` that is fewer than the machine has,
// and the load of the whole machine weighs on those few.
inline unsigned usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// How far to stretch a deadline that only bounds a wait (it never times a figure): by the load
// per processor, at least 1, and by KORVEL_SETUP_FACTOR when that is set, as the JavaScript
// benchmarks' setUpMs does.
inline double wait_stretch() {
    std::ifstream file("/proc/loadavg");
    double one = 0;
    file >> one;
    const double per_processor = one / usable_processors();
    const char* factor = std::getenv("KORVEL_SETUP_FACTOR");
    const double given = factor ? std::atof(factor) : 0;
    return std::max(1.0, per_processor) * (given > 0 ? given : 1.0);
}

// A set-up wait's deadline that follows the load while it runs: the one-minute load average
// lags, so a wait that starts on a quiet machine and is then crowded would otherwise end at
// the quiet machine's limit. The stretch only grows, read again at most twice a second.
class SetUpDeadline {
public:
    explicit SetUpDeadline(double base_ms) : base_ms_(base_ms), stretch_(wait_stretch()) {}

    bool passed() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_read_ > std::chrono::milliseconds(500)) {
            stretch_ = std::max(stretch_, wait_stretch());
            last_read_ = now;
        }
        return elapsed_ms() > base_ms_ * stretch_;
    }
    double elapsed_ms() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }
    double limit_ms() const { return base_ms_ * stretch_; }

private:
    double base_ms_;
    double stretch_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_read_ = start_;
};
