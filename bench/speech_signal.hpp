#pragma once
// A stand-in for recorded speech: interleaved stereo at speech-like levels (a slow tone under
// noise, about -20 dB), so the samples and their JSON text are as long as a real recording's.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace korvel::bench {

inline std::vector<float> speech_like_stereo(std::size_t frames) {
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> out(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const float tone = 0.1f * static_cast<float>(std::sin(static_cast<double>(f) * 0.0523));
        out[2 * f] = tone + noise(random);
        out[2 * f + 1] = tone + noise(random);
    }
    return out;
}

}  // namespace korvel::bench
