#pragma once
// Capture from the default input through PulseAudio: a threaded main loop that owns the capture
// thread, one context and one record stream. Releasing it stops the stream and joins the thread.

#include "korvel/shell/result.hpp"

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace korvel::voice {

struct SourceInfo {
    std::string description;  // the friendly name; empty when the server gave none
    pa_sample_spec spec{};
    pa_channel_map channel_map{};
};

// Both run on the capture thread. A chunk is interleaved samples in the stream's format.
using ChunkCallback = std::function<void(std::span<const std::uint8_t> chunk)>;
using StreamErrorCallback = std::function<void(const std::string& text)>;

// Hands every chunk a record stream has ready to `deliver`, the way pa_stream_peek gives them:
// `peek` fills data and length (false on failure), `drop` releases what was peeked. A hole
// comes as a length without data: it is dropped, never read. Stops when nothing is ready or
// when `keep_going` says so.
template <class Peek, class Drop, class KeepGoing>
void read_ready_chunks(Peek&& peek, Drop&& drop, KeepGoing&& keep_going, const ChunkCallback& deliver) {
    while (keep_going()) {
        const void* data = nullptr;
        std::size_t length = 0;
        if (!peek(data, length) || length == 0) return;
        if (data) deliver(std::span(static_cast<const std::uint8_t*>(data), length));
        drop();
    }
}

class PulseCapture {
public:
    // Connects to the server without starting one; "no input device" when none answers.
    static shell::Result<std::unique_ptr<PulseCapture>> connect();

    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // The default source and its own sample specification; "no input device" when there is none.
    shell::Result<SourceInfo> default_source();

    // Records the default source in `spec` with fragments of about 20 ms, so the meter moves.
    // Fails with PulseAudio's text. After a successful start a failed or ended stream calls
    // `on_error` once and delivers no more chunks.
    shell::Result<void> start(const pa_sample_spec& spec, const pa_channel_map& channel_map, ChunkCallback on_chunk,
                              StreamErrorCallback on_error);

    // The stream has failed or ended since it started.
    bool failed();

private:
    PulseCapture() = default;

    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* stream, void* self);
    static void on_readable(pa_stream* stream, std::size_t length, void* self);
    void report_error();
    std::string error_text() const;

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    ChunkCallback on_chunk_;
    StreamErrorCallback on_error_;
    // Touched under the main loop's lock only.
    bool running_ = false;
    bool error_reported_ = false;
};

}  // namespace korvel::voice
