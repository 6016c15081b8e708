#pragma once
// The size a window first opens at on a given screen.

#include <algorithm>

namespace korvel::shell {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The configured size, made no larger than the screen's work area (the screen less its panels)
// so that a window meant for a large monitor opens whole on a laptop's, yet never below the
// window's minimum size, which the layout needs. An unknown work area (zero) leaves it as it is.
constexpr WindowSize fitted_window_size(WindowSize wanted, WindowSize minimum, WindowSize work_area) {
    auto fit = [](int want, int least, int room) { return room > 0 ? std::max(std::min(want, room), least) : want; };
    return {fit(wanted.width, minimum.width, work_area.width), fit(wanted.height, minimum.height, work_area.height)};
}

}  // namespace korvel::shell
