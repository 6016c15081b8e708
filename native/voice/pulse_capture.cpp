/*
 * Records from PulseAudio by making its asynchronous calls blocking: a caller holds the main
 * loop's lock, starts an operation and waits until a callback on the loop's thread signals a
 * change. Use runs from connect, through default_source for the format, to start, after which
 * chunks and errors arrive through the callbacks. The flags for running and reported errors are
 * shared by both threads under that lock. Destruction silences the callbacks, then joins the
 * thread.
 */
#include "pulse_capture.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <exception>

namespace korvel::voice {

namespace {

constexpr const char* kNoInputDevice = "no input device";
constexpr pa_usec_t kFragment = 20 * PA_USEC_PER_MSEC;

// Holds the main loop's lock for a scope on a thread other than the capture thread.
class LoopLock {
public:
    // Must not be used from a callback: those run on the loop's own thread, which PulseAudio
    // forbids to take this lock. pa_threaded_mainloop_wait releases the lock while it sleeps and
    // holds it again on return.
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// Lives on the stack of default_source, which waits on it; the callback fills it in on the loop's
// thread.
struct SourceQuery {
    pa_threaded_mainloop* loop;
    bool done = false;
    bool found = false;
    SourceInfo info;
};

// PulseAudio calls this with a source, then once more with a null source and a non-zero `eol`,
// which is negative on failure. The fields are copied because `source` is valid just during the
// call.
void on_source_info(pa_context*, const pa_source_info* source, int eol, void* data) {
    auto* query = static_cast<SourceQuery*>(data);
    if (source && !query->found) {
        query->found = true;
        query->info.description = source->description ? source->description : "";
        query->info.spec = source->sample_spec;
        query->info.channel_map = source->channel_map;
    }
    if (eol != 0) {
        query->done = true;
        pa_threaded_mainloop_signal(query->loop, 0);
    }
}

}  // namespace

shell::Result<std::unique_ptr<PulseCapture>> PulseCapture::connect() {
    std::unique_ptr<PulseCapture> capture(new PulseCapture());
    capture->mainloop_ = pa_threaded_mainloop_new();
    if (!capture->mainloop_) return shell::make_error(kNoInputDevice);
    if (pa_threaded_mainloop_start(capture->mainloop_) < 0) return shell::make_error(kNoInputDevice);

    // Declared after `capture`, so an early return unlocks first and destroys the capture
    // afterwards. The reverse order would stop the loop with its lock held, and the join could
    // wait forever.
    LoopLock lock(capture->mainloop_);
    capture->context_ = pa_context_new(pa_threaded_mainloop_get_api(capture->mainloop_), "KorvelSpace");
    if (!capture->context_) return shell::make_error(kNoInputDevice);
    pa_context_set_state_callback(capture->context_, on_context_state, capture.get());
    // Never starts a server of its own: no server means no input device.
    if (pa_context_connect(capture->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return shell::make_error(kNoInputDevice);
    for (;;) {
        // Read again after each wake-up, since a signal tells that something changed, not what.
        const pa_context_state_t state = pa_context_get_state(capture->context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) return shell::make_error(kNoInputDevice);
        pa_threaded_mainloop_wait(capture->mainloop_);
    }
    return capture;
}

PulseCapture::~PulseCapture() {
    if (!mainloop_) return;
    {
        LoopLock lock(mainloop_);
        // Under the lock no callback is running. With the flag down and the callbacks removed,
        // disconnecting below is not reported as a stream error.
        running_ = false;
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
    }
    // Joins the capture thread: no callback runs after this.
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

shell::Result<SourceInfo> PulseCapture::default_source() {
    LoopLock lock(mainloop_);
    SourceQuery query{mainloop_};
    pa_operation* op = pa_context_get_source_info_by_name(context_, "@DEFAULT_SOURCE@", on_source_info, &query);
    if (!op) return shell::make_error(kNoInputDevice);
    while (!query.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(mainloop_);
    pa_operation_unref(op);
    // If `done` is set, the server answered without a source. If it is not, the operation ended
    // early, as when the connection drops, and PulseAudio's own text is returned unless it says
    // there is no such entity.
    if (!query.found) {
        if (pa_context_errno(context_) == PA_ERR_NOENTITY || query.done) return shell::make_error(kNoInputDevice);
        return shell::make_error(error_text());
    }
    return query.info;
}

shell::Result<void> PulseCapture::start(const pa_sample_spec& spec, const pa_channel_map& channel_map,
                                        ChunkCallback on_chunk, StreamErrorCallback on_error) {
    LoopLock lock(mainloop_);
    on_chunk_ = std::move(on_chunk);
    on_error_ = std::move(on_error);
    // A null map lets PulseAudio choose its default layout for the channel count.
    stream_ = pa_stream_new(context_, "dictation", &spec, pa_channel_map_valid(&channel_map) ? &channel_map : nullptr);
    if (!stream_) return shell::make_error(error_text());
    pa_stream_set_state_callback(stream_, on_stream_state, this);
    pa_stream_set_read_callback(stream_, on_readable, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    // For 48000 Hz, 2 channels and 16-bit samples, 20 ms is 960 frames of 4 bytes, so 3840 bytes.
    // The fields set to -1 above leave the choice to the server.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment, &spec));
    // The stream stays on its device: when the device goes, the recording ends with an error
    // instead of carrying on from another microphone.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, "@DEFAULT_SOURCE@", &attr, flags) < 0) return shell::make_error(error_text());
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) break;
        // A failure here reaches the caller through the result alone: `running_` is still false,
        // so report_error does not call `on_error_`.
        if (!PA_STREAM_IS_GOOD(state)) return shell::make_error(error_text());
        pa_threaded_mainloop_wait(mainloop_);
    }
    // Data arriving before this point is left in the stream by on_readable and is taken at its
    // next call.
    running_ = true;
    return {};
}

bool PulseCapture::failed() {
    LoopLock lock(mainloop_);
    return error_reported_;
}

std::string PulseCapture::error_text() const { return pa_strerror(pa_context_errno(context_)); }

// A lost server can fail both the context and the stream, and both callbacks lead here; the first
// one reports and the flags turn the second away. `on_error_` runs with the loop's lock held.
void PulseCapture::report_error() {
    if (!running_ || error_reported_) return;
    error_reported_ = true;
    running_ = false;
    try {
        on_error_(error_text());
    } catch (const std::exception&) {
        // Nothing may unwind into the sound library's thread.
    }
}

void PulseCapture::on_context_state(pa_context* context, void* data) {
    auto* self = static_cast<PulseCapture*>(data);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) self->report_error();
    // Wakes connect while it waits for the context, and default_source when the connection drops
    // in the middle of its query.
    pa_threaded_mainloop_signal(self->mainloop_, 0);
}

void PulseCapture::on_stream_state(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseCapture*>(data);
    // A terminated stream is not "good" either, so a stream that ends is reported like one that
    // fails.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) self->report_error();
    pa_threaded_mainloop_signal(self->mainloop_, 0);
}

// Drains what is queued rather than trusting the length passed in. `running_` is checked before
// each peek, so an error stops the delivery. On failure pa_stream_readable_size gives the largest
// size_t, which passes the test above zero; the peek then has to fail for the loop to end.
void PulseCapture::on_readable(pa_stream* stream, std::size_t, void* data) {
    auto* self = static_cast<PulseCapture*>(data);
    read_ready_chunks([stream](const void*& bytes,
                               std::size_t& length) { return pa_stream_peek(stream, &bytes, &length) >= 0; },
                      [stream] { pa_stream_drop(stream); },
                      [self, stream] { return self->running_ && pa_stream_readable_size(stream) > 0; },
                      [self](std::span<const std::uint8_t> chunk) {
                          try {
                              self->on_chunk_(chunk);
                          } catch (const std::exception&) {
                              // Nothing may unwind into the sound library's thread; the sink has refused the
                              // chunk and the next one is taken as usual.
                          }
                      });
}

}  // namespace korvel::voice
