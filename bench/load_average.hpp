#pragma once
// The machine's load average as /proc/loadavg gives it ("1.02 0.87 0.65"): printed by each
// benchmark at its start, so that two runs on a busy machine can be compared.

#include <algorithm>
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

// How far to stretch a deadline that only bounds a wait (it never times a figure): by the load
// per processor, at least 1, and by KORVEL_SETUP_FACTOR when that is set, as the JavaScript
// benchmarks' setUpMs does.
inline double wait_stretch() {
    std::ifstream file("/proc/loadavg");
    double one = 0;
    file >> one;
    const double per_processor = one / std::max(1u, std::thread::hardware_concurrency());
    const char* factor = std::getenv("KORVEL_SETUP_FACTOR");
    const double given = factor ? std::atof(factor) : 0;
    return std::max(1.0, per_processor) * (given > 0 ? given : 1.0);
}
