#pragma once
// The three recording commands over the one VoiceState. Their answers are JSON text of 32-bit
// floats (see sample_text.hpp).

#include "korvel/shell/result.hpp"
#include "voice_state.hpp"

#include <string>

namespace korvel::voice {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

// null; a running recording is left as it is.
shell::Result<std::string> start_recording(VoiceState& state);
// The current level, 0 without a recording or when the state is poisoned.
shell::Result<std::string> current_level(VoiceState& state);
// The recording as mono samples at 16,000 Hz; the recording is gone afterwards, also on failure.
shell::Result<std::string> stop_recording(VoiceState& state);

}  // namespace korvel::voice
