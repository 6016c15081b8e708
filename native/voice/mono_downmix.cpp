/*
 * Averages interleaved frames by walking one pointer through the input while filling an output
 * sized beforehand.
 */
#include "mono_downmix.hpp"

#include <algorithm>

namespace korvel::voice {

std::vector<float> downmix_to_mono(std::span<const float> interleaved, std::uint16_t channels) {
    if (channels <= 1) return {interleaved.begin(), interleaved.end()};
    // Rounds up, so 5 values in 2 channels give 3 frames.
    std::vector<float> mono((interleaved.size() + channels - 1) / channels);
    const auto divisor = static_cast<float>(channels);
    const float* frame = interleaved.data();
    const float* const end = interleaved.data() + interleaved.size();
    for (float& out : mono) {
        // The minimum keeps a short last frame inside the input; its sum is still divided by the
        // full channel count.
        const float* const frame_end = frame + std::min<std::ptrdiff_t>(channels, end - frame);
        // From -0.0 so that a frame of negative zeros stays -0.0.
        float sum = -0.0f;
        for (; frame < frame_end; ++frame) sum += *frame;
        out = sum / divisor;
    }
    return mono;
}

}  // namespace korvel::voice
