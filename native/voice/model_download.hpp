#pragma once
// Downloads one model file into the models folder over HTTPS from the one allowed host.

#include "korvel/shell/result.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <string>

namespace korvel::voice {

struct DownloadSettings {
    std::string allowed_host;
    // The certificates trusted; none: the system's.
    GTlsDatabase* tls_database = nullptr;
};

// Stores the file at `url` in `models_folder` under the last component of `file` and answers its
// path; an existing file of that name is answered at once. The body is written to a temporary
// file as it arrives, which takes the final name only when the whole body is in.
shell::Result<std::filesystem::path> download_model_file(const std::filesystem::path& models_folder,
                                                         const std::string& url, const std::string& file,
                                                         const DownloadSettings& settings);

}  // namespace korvel::voice
