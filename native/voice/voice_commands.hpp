#pragma once
// The bodies of the voice commands, called by the host's dispatcher once it has read their
// arguments. The recording commands are in recording_commands.hpp.

#include "korvel/shell/app.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::voice {

using shell::Json;
using shell::Result;

Result<Json> model_path(shell::App& app, const std::string& name);
Result<Json> list_local_models(shell::App& app);
Result<Json> download_model(shell::App& app, const std::string& url, const std::string& file);
Result<Json> inject_text(shell::App& app, const std::string& text, std::uint64_t restore_delay_ms);
Result<Json> transcribe_samples(const std::vector<float>& samples, const std::string& model_path,
                                const std::optional<std::string>& language);

}  // namespace korvel::voice
