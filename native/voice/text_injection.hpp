#pragma once
// Types a text into whatever window has the keyboard focus: the text goes on the clipboard, a
// synthetic Ctrl+V pastes it, and the user's own clipboard text comes back after a delay.

#include "korvel/shell/result.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace korvel::voice {

using InjectionDone = std::function<void(shell::Result<void>)>;

// Main thread only. `done` hears the outcome once the keys are sent (or the attempt failed); an
// empty text touches nothing. When the clipboard held text, that text is put back
// `restore_delay_ms` later, but only while the clipboard still holds exactly `text`.
void inject_on_main(std::string text, std::uint64_t restore_delay_ms, InjectionDone done);

}  // namespace korvel::voice
