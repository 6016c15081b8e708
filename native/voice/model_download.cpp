#include "model_download.hpp"

#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/system_error.hpp"
#include "korvel/shell/thread_context.hpp"
#include "model_files.hpp"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

namespace korvel::voice {

namespace fs = std::filesystem;
using shell::Error;
using shell::GErrorPtr;
using shell::GObjectPtr;
using shell::GUriPtr;
using shell::make_error;
using shell::Result;
using shell::ThreadContext;

namespace {

constexpr int kMaxRedirects = 10;
// How the HTTP client itself reads addresses.
constexpr auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);
constexpr std::size_t kChunkBytes = 64 * 1024;

// Downloads that share a temporary file run one after the other: two writers of one file would
// leave a mixture of both bodies under the final name.
class TemporaryFileLocks {
public:
    class Held {
    public:
        Held(TemporaryFileLocks& locks, fs::path path) : locks_(locks), path_(std::move(path)) {}
        ~Held() { locks_.release(path_); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        TemporaryFileLocks& locks_;
        fs::path path_;
    };

    Held hold(const fs::path& path) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return !busy_.contains(path); });
        busy_.insert(path);
        return Held(*this, path);
    }

private:
    void release(const fs::path& path) {
        {
            std::lock_guard lock(mutex_);
            busy_.erase(path);
        }
        released_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable released_;
    std::set<fs::path> busy_;
};

TemporaryFileLocks& temporary_file_locks() {
    static TemporaryFileLocks locks;
    return locks;
}

// Each download holds a worker for as long as its server takes; their number is bounded so
// that they cannot take every worker the rest of the host needs.
class RunningDownloads {
public:
    class Slot {
    public:
        explicit Slot(RunningDownloads* owner) : owner_(owner) {}
        ~Slot() {
            if (owner_) owner_->leave();
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        explicit operator bool() const { return owner_ != nullptr; }

    private:
        RunningDownloads* owner_;
    };

    Slot enter(std::size_t max_running) {
        std::lock_guard lock(mutex_);
        if (running_ >= max_running) return Slot(nullptr);
        ++running_;
        return Slot(this);
    }

private:
    void leave() {
        std::lock_guard lock(mutex_);
        --running_;
    }

    std::mutex mutex_;
    std::size_t running_ = 0;
};

RunningDownloads& running_downloads() {
    static RunningDownloads running;
    return running;
}

bool is_https(GUri* uri) { return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0; }

bool followed_redirect(guint status) {
    return status == SOUP_STATUS_MOVED_PERMANENTLY || status == SOUP_STATUS_FOUND || status == SOUP_STATUS_SEE_OTHER ||
           status == SOUP_STATUS_TEMPORARY_REDIRECT || status == SOUP_STATUS_PERMANENT_REDIRECT;
}

std::string status_failure(guint status) {
    std::string phrase = soup_status_get_phrase(status);
    if (phrase == "Unknown Error") phrase = "<unknown status code>";
    return "download failed: HTTP " + std::to_string(status) + " " + phrase;
}

Error errno_error(const std::string& what) { return make_error(what + ": " + shell::system_error_text(errno)); }

// A time limit's expiry says which limit it was; other failures keep the client's own text.
Error network_error(const GError* error, const char* otherwise, const DownloadSettings& settings) {
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return make_error("download failed: the server sent nothing for " + std::to_string(settings.timeout_seconds) +
                          " s");
    return make_error(error ? error->message : otherwise);
}

int effective_port(GUri* uri) {
    const int port = g_uri_get_port(uri);
    return port > 0 ? port : 443;
}

std::string too_large(const DownloadSettings& settings) {
    return "download failed: the file is larger than " + std::to_string(settings.max_bytes) + " bytes";
}

struct Response {
    GObjectPtr<SoupMessage> message;
    GObjectPtr<GInputStream> body;
};

// Sends the GET and follows redirects itself, so that each hop is checked before it is contacted:
// https, the allowed host and the first address's port, every time.
Result<Response> send_following_redirects(SoupSession* session, GUri* first, const DownloadSettings& settings) {
    GUriPtr address(g_uri_ref(first));
    const int port = effective_port(first);
    for (int redirects = 0;; ++redirects) {
        // The method by name: SOUP_METHOD_GET interns its string on first use with a plain read
        // beside an atomic write, a race when two threads start their first request at once.
        GObjectPtr<SoupMessage> message(soup_message_new_from_uri("GET", address.get()));
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        GError* raw_error = nullptr;
        GObjectPtr<GInputStream> body(soup_session_send(session, message.get(), nullptr, &raw_error));
        GErrorPtr error(raw_error);
        if (!body) return network_error(error.get(), "the request could not be sent", settings);

        const guint status = soup_message_get_status(message.get());
        const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message.get()),
                                                            "Location");
        if (!followed_redirect(status) || !location) return Response{std::move(message), std::move(body)};

        if (redirects == kMaxRedirects) return make_error("download failed: too many redirects");
        GUri* next = g_uri_parse_relative(address.get(), location, kUriFlags, nullptr);
        if (!next) return make_error("download failed: invalid redirect address");
        address.reset(next);
        if (!is_https(address.get())) return make_error("model download must use https");
        const char* host = g_uri_get_host(address.get());
        if (!host || settings.allowed_host != host || effective_port(address.get()) != port)
            return make_error("model download host not allowed: a redirect leads to " +
                              std::string(host ? host : "no host") + ":" +
                              std::to_string(effective_port(address.get())));
        g_input_stream_close(body.get(), nullptr, nullptr);
    }
}

// Writes the body into `path` chunk by chunk as it arrives. An earlier file (or anything else)
// at that name is removed first and the file made afresh, so a link standing there is never
// written through; one that appears in between makes the download fail.
Result<void> write_body(GInputStream* body, const fs::path& path, const DownloadSettings& settings) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno_error("cannot replace " + path_text(path));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error("cannot create " + path_text(path));
    std::array<char, kChunkBytes> chunk;
    std::uint64_t received = 0;
    for (;;) {
        GError* raw_error = nullptr;
        const gssize n = g_input_stream_read(body, chunk.data(), chunk.size(), nullptr, &raw_error);
        GErrorPtr error(raw_error);
        if (n < 0) {
            ::close(fd);
            return network_error(error.get(), "the download was cut short", settings);
        }
        if (n == 0) break;
        received += static_cast<std::uint64_t>(n);
        if (received > settings.max_bytes) {
            // Nothing of it is worth keeping, and it may be large.
            ::close(fd);
            ::unlink(path.c_str());
            return make_error(too_large(settings));
        }
        for (gssize written = 0; written < n;) {
            const ssize_t w = ::write(fd, chunk.data() + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                Error failure = errno_error("cannot write " + path_text(path));
                ::close(fd);
                return failure;
            }
            written += w;
        }
    }
    if (::close(fd) != 0) return errno_error("cannot write " + path_text(path));
    return {};
}

}  // namespace

Result<fs::path> download_model_file(const fs::path& models_folder, const std::string& url, const std::string& file,
                                     const DownloadSettings& settings) {
    // Parsed once: the address checked is the very one the request goes to.
    GUriPtr address(g_uri_parse(url.c_str(), kUriFlags, nullptr));
    if (!address) return make_error("invalid URL");
    if (!is_https(address.get())) return make_error("model download must use https");
    const char* host = g_uri_get_host(address.get());
    if (!host || settings.allowed_host != host) return make_error("model download host not allowed");

    std::error_code ec;
    fs::create_directories(models_folder, ec);
    if (ec) return make_error(ec.message());
    const auto name = last_path_component(file);
    if (!name) return make_error("invalid file name");
    const fs::path target = models_folder / *name;
    const fs::path temporary = temporary_download_path(target);

    if (fs::exists(target, ec)) return target;
    const auto slot = running_downloads().enter(settings.max_running);
    if (!slot)
        return make_error("download failed: " + std::to_string(settings.max_running) +
                          " model downloads are running already; nothing was downloaded");
    const auto held = temporary_file_locks().hold(temporary);
    if (fs::exists(target, ec)) return target;

    ThreadContext context;
    // The timeout bounds connecting and each wait on the socket: a server that stops answering
    // ends the download instead of holding its worker.
    GObjectPtr<SoupSession> session(soup_session_new_with_options("timeout", settings.timeout_seconds, nullptr));
    if (settings.tls_database) g_object_set(session.get(), "tls-database", settings.tls_database, nullptr);

    auto response = send_following_redirects(session.get(), address.get(), settings);
    if (!response) return response.error();
    const guint status = soup_message_get_status(response->message.get());
    if (!SOUP_STATUS_IS_SUCCESSFUL(status)) return make_error(status_failure(status));
    SoupMessageHeaders* headers = soup_message_get_response_headers(response->message.get());
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > settings.max_bytes)
        return make_error(too_large(settings));

    auto written = write_body(response->body.get(), temporary, settings);
    if (!written) return written.error();
    g_input_stream_close(response->body.get(), nullptr, nullptr);
    fs::rename(temporary, target, ec);
    if (ec) return make_error(ec.message());
    return target;
}

}  // namespace korvel::voice
