#pragma once
// Interleaved frames to one channel: each frame becomes the mean of its values.

#include <cstdint>
#include <span>
#include <vector>

namespace korvel::voice {

// With 0 or 1 channels the samples come back unchanged. Otherwise every group of `channels`
// values (the last may be shorter) becomes its sum, taken from -0.0, divided by `channels`.
std::vector<float> downmix_to_mono(std::span<const float> interleaved, std::uint16_t channels);

}  // namespace korvel::voice
