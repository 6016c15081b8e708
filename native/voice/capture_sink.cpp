/*
 * Turns each captured chunk into a meter level and appends its samples to the shared buffer until
 * the cap is reached.
 */
#include "capture_sink.hpp"

#include <algorithm>
#include <cmath>

namespace korvel::voice {

std::uint64_t max_samples_for(std::uint32_t sample_rate, std::uint16_t channels) {
    return std::uint64_t{sample_rate} * std::uint64_t{channels} * 600;
}

float chunk_level(std::span<const float> chunk) {
    float sum_of_squares = 0.0f;
    for (float x : chunk) sum_of_squares += x * x;
    const float rms = std::sqrt(sum_of_squares / static_cast<float>(chunk.size()));
    // fmin, not std::min: a NaN chunk reads as full scale instead of leaving NaN in the meter.
    return std::fmin(4.0f * rms, 1.0f);
}

void CaptureSink::push_samples(std::span<const float> chunk) {
    if (chunk.empty()) return;
    // Stored before the lock is taken, so the meter neither waits for a reader of the buffer nor
    // stops when the buffer is full or poisoned.
    level_->store(chunk_level(chunk));

    auto samples = buffer_->lock();
    if (samples.poisoned()) return;
    const std::uint64_t length = samples->size();
    // The comparison keeps the unsigned subtraction from wrapping. With a cap of 5 and 2 samples
    // held, a chunk of 4 gives up 3.
    const std::uint64_t room = max_samples_ > length ? max_samples_ - length : 0;
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(room, chunk.size()));
    samples->insert(samples->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(taken));
}

}  // namespace korvel::voice
