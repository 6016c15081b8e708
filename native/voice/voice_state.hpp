#pragma once
// The recording state shared by the voice commands; the host manages exactly one.

#include <mutex>

namespace korvel::voice {

struct VoiceState {
    std::mutex mutex;
    bool recording = false;
};

}  // namespace korvel::voice
