#pragma once
// What the capture thread writes into and the commands read from: every captured sample up to
// a cap, and the running input level for the meter.

#include "poisoning_mutex.hpp"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace korvel::voice {

using SampleBuffer = PoisoningMutex<std::vector<float>>;

// The bits of an f32 level between 0.0 and 1.0, stored and read without ordering: it is a
// display value that the page polls.
class LevelMeter {
public:
    void store(float level) { bits_.store(std::bit_cast<std::uint32_t>(level), std::memory_order_relaxed); }
    float load() const { return std::bit_cast<float>(bits_.load(std::memory_order_relaxed)); }

private:
    std::atomic<std::uint32_t> bits_{std::bit_cast<std::uint32_t>(0.0f)};
};

// Ten minutes of interleaved samples; 64-bit so that high rates times many channels cannot wrap.
std::uint64_t max_samples_for(std::uint32_t sample_rate, std::uint16_t channels);

// The level of one chunk: its root mean square over all channels together, scaled by 4 and
// clipped at 1.0. Needs at least one sample.
float chunk_level(std::span<const float> chunk);

// The capture callback's side: one call per delivered chunk, already converted to floats.
class CaptureSink {
public:
    CaptureSink(std::shared_ptr<SampleBuffer> buffer, std::shared_ptr<LevelMeter> level, std::uint64_t max_samples)
        : buffer_(std::move(buffer)), level_(std::move(level)), max_samples_(max_samples) {}

    // Updates the level for every non-empty chunk, also past the cap, then appends what still
    // fits; the rest of the chunk and every later chunk are dropped.
    void push_samples(std::span<const float> chunk);

private:
    std::shared_ptr<SampleBuffer> buffer_;
    std::shared_ptr<LevelMeter> level_;
    std::uint64_t max_samples_;
};

}  // namespace korvel::voice
