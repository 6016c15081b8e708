#pragma once
// Downloads one model file into the models folder over HTTPS from the one allowed host.

#include "korvel/shell/result.hpp"

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace korvel::voice {

// The largest model file taken (the largest speech models are about 3 GB).
inline constexpr std::uint64_t kMaxModelBytes = 4ull * 1024 * 1024 * 1024;
// Connecting, and each wait for more of the answer, ends a download after this many seconds.
inline constexpr unsigned kDownloadTimeoutSeconds = 30;
// Downloads running at once; one more is refused at once, before any traffic.
inline constexpr std::size_t kMaxRunningDownloads = 4;

struct DownloadSettings {
    std::string allowed_host;
    // The certificates trusted; none: the system's.
    GTlsDatabase* tls_database = nullptr;
    std::uint64_t max_bytes = kMaxModelBytes;
    unsigned timeout_seconds = kDownloadTimeoutSeconds;
    // This download is refused when so many are running already.
    std::size_t max_running = kMaxRunningDownloads;
};

// Settings that replace the build's for the download_model command when the app manages them
// (tests point it at a server of their own).
struct ModelDownloadSettings {
    DownloadSettings settings;
};

// Stores the file at `url` in `models_folder` under the last component of `file` and answers its
// path; an existing file of that name is answered at once. Every address, the first and each
// redirect, must be https on the allowed host, and each redirect on the first address's port.
// The body is written to a temporary file, made afresh (never through a link standing at its
// name), as it arrives; it takes the final name only when the whole body is in. A body above
// `max_bytes` is refused and its temporary file removed.
shell::Result<std::filesystem::path> download_model_file(const std::filesystem::path& models_folder,
                                                         const std::string& url, const std::string& file,
                                                         const DownloadSettings& settings);

}  // namespace korvel::voice
