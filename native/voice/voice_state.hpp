#pragma once
// The recording state shared by the voice commands; the host manages exactly one, created with
// no recording.

#include "capture_sink.hpp"
#include "poisoning_mutex.hpp"
#include "pulse_capture.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace korvel::voice {

// The capture in progress, from a successful start until the next stop. Releasing it stops the
// stream and joins the capture thread, also when the state itself is released with the process.
struct Recording {
    std::unique_ptr<PulseCapture> stream;
    std::shared_ptr<SampleBuffer> buffer;
    std::shared_ptr<LevelMeter> level;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    // When the stream started delivering, for the span a stop waits to have in samples.
    std::chrono::steady_clock::time_point started{};
};

struct VoiceState {
    PoisoningMutex<std::optional<Recording>> recording;
};

}  // namespace korvel::voice
