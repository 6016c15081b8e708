#include "mono_downmix.hpp"

#include <algorithm>

namespace korvel::voice {

std::vector<float> downmix_to_mono(std::span<const float> interleaved, std::uint16_t channels) {
    if (channels <= 1) return {interleaved.begin(), interleaved.end()};
    std::vector<float> mono;
    mono.reserve((interleaved.size() + channels - 1) / channels);
    const auto divisor = static_cast<float>(channels);
    for (std::size_t at = 0; at < interleaved.size(); at += channels) {
        const std::size_t end = std::min(at + channels, interleaved.size());
        // From -0.0 so that a frame of negative zeros stays -0.0.
        float sum = -0.0f;
        for (std::size_t i = at; i < end; ++i) sum += interleaved[i];
        mono.push_back(sum / divisor);
    }
    return mono;
}

}  // namespace korvel::voice
