#pragma once
// How soon a page whose process ended is loaded again.

#include <chrono>
#include <deque>

namespace korvel::shell {

// At once for the first few ends within a minute, then after a pause each, so a page that
// dies while it loads does not keep the machine busy restarting it.
class PageRestarts {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kQuickRestarts = 3;
    static constexpr std::chrono::seconds kWindow{60};
    static constexpr std::chrono::seconds kPause{10};

    // Records an end of the page at `now` and says how long to wait before loading it again.
    std::chrono::milliseconds next_delay(Clock::time_point now) {
        while (!ends_.empty() && now - ends_.front() >= kWindow) ends_.pop_front();
        ends_.push_back(now);
        if (ends_.size() <= kQuickRestarts) return std::chrono::milliseconds(0);
        return kPause;
    }

private:
    std::deque<Clock::time_point> ends_;
};

}  // namespace korvel::shell
