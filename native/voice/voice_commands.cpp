#include "voice_commands.hpp"

namespace korvel::voice {

namespace {

shell::Error not_yet(const char* command) {
    return shell::make_error(std::string("The command ") + command +
                             " is not available in this build yet; nothing was recorded, written or typed.");
}

}  // namespace

Result<Json> model_path(shell::App&, const std::string&) { return not_yet("model_path"); }
Result<Json> list_local_models(shell::App&) { return not_yet("list_local_models"); }
Result<Json> download_model(shell::App&, const std::string&, const std::string&) { return not_yet("download_model"); }
Result<Json> inject_text(shell::App&, const std::string&, std::uint64_t) { return not_yet("inject_text"); }
Result<Json> transcribe_samples(const std::vector<float>&, const std::string&, const std::optional<std::string>&) {
    return not_yet("transcribe_samples");
}

}  // namespace korvel::voice
