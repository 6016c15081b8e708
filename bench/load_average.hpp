#pragma once
// The machine's load average as /proc/loadavg gives it ("1.02 0.87 0.65"): printed by each
// benchmark at its start, so that two runs on a busy machine can be compared.

#include <fstream>
#include <string>

inline std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
