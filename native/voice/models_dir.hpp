#pragma once
// The folder of the voice models: "models" in the application-data folder.

#include "korvel/shell/paths.hpp"

#include <filesystem>

namespace korvel::voice {

inline std::filesystem::path models_dir(const shell::Paths& paths) { return paths.app_data() / "models"; }

}  // namespace korvel::voice
