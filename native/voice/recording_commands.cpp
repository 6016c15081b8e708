#include "recording_commands.hpp"

#include "mono_downmix.hpp"
#include "sample_format.hpp"
#include "sample_text.hpp"
#include "sinc_resampler.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace korvel::voice {

namespace {

void print_device_line(const SourceInfo& source) {
    const std::string name = source.description.empty() ? "<unknown>" : source.description;
    std::fprintf(stderr, "[voice] input device: %s | rate %u | channels %u | format %s\n", name.c_str(),
                 source.spec.rate, static_cast<unsigned>(source.spec.channels),
                 format_name(source.spec.format).c_str());
    std::fflush(stderr);
}

void print_stream_error(const std::string& text) {
    std::fprintf(stderr, "audio stream error: %s\n", text.c_str());
    std::fflush(stderr);
}

// The capture callback: one conversion into a list it keeps between chunks, then the sink.
ChunkCallback capture_callback(RecordedFormat format, CaptureSink sink) {
    return [format, sink = std::move(sink),
            converted = std::vector<float>()](std::span<const std::uint8_t> chunk) mutable {
        convert_chunk(format, chunk, converted);
        sink.push_samples(converted);
    };
}

// A source may deliver what it records in large pieces: the monitor of an idle sink renders up to
// two seconds at a time, and some USB and Bluetooth devices a few hundred milliseconds. So when
// the user stops, the samples of the last stretch may not have come yet. The stop waits for the
// samples that cover the time recorded, less one fragment, for at most this long.
constexpr auto kStopWaitLimit = std::chrono::milliseconds(2500);
constexpr auto kFragmentSlack = std::chrono::milliseconds(20);

void wait_for_recorded_span(const Recording& recording) {
    using namespace std::chrono;
    // Without a capture stream nothing more can arrive: what the buffer holds is the recording.
    if (!recording.stream) return;
    const auto recorded = steady_clock::now() - recording.started - kFragmentSlack;
    if (recorded <= steady_clock::duration::zero()) return;
    const std::uint64_t frames_wanted = static_cast<std::uint64_t>(duration_cast<microseconds>(recorded).count()) *
                                        recording.sample_rate / 1'000'000;
    const std::uint64_t cap = max_samples_for(recording.sample_rate, recording.channels);
    const std::uint64_t wanted = std::min(cap, frames_wanted * recording.channels);
    for (const auto deadline = steady_clock::now() + kStopWaitLimit; steady_clock::now() < deadline;) {
        {
            auto captured = recording.buffer->lock();
            if (captured.poisoned() || captured->size() >= wanted) return;
        }
        if (recording.stream->failed()) return;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

}  // namespace

shell::Result<std::string> start_recording(VoiceState& state) {
    auto recording = state.recording.lock();
    if (recording.poisoned()) return shell::make_error(kPoisonedLock);
    if (recording->has_value()) return std::string("null");

    auto capture = PulseCapture::connect();
    if (!capture) return capture.error();
    auto source = (*capture)->default_source();
    if (!source) return source.error();
    print_device_line(*source);

    const auto sample_rate = source->spec.rate;
    const auto channels = static_cast<std::uint16_t>(source->spec.channels);
    auto buffer = std::make_shared<SampleBuffer>();
    auto level = std::make_shared<LevelMeter>();
    const auto format = recorded_format(source->spec.format);
    if (!format) return shell::make_error("unsupported sample format: " + format_name(source->spec.format));

    pa_sample_spec spec = source->spec;
    spec.format = native_order(*format);
    CaptureSink sink(buffer, level, max_samples_for(sample_rate, channels));
    auto started = (*capture)->start(spec, source->channel_map, capture_callback(*format, std::move(sink)),
                                     print_stream_error);
    if (!started) return started.error();

    recording->emplace(Recording{std::move(*capture), std::move(buffer), std::move(level), sample_rate, channels,
                                 std::chrono::steady_clock::now()});
    return std::string("null");
}

shell::Result<std::string> current_level(VoiceState& state) {
    auto recording = state.recording.lock();
    if (recording.poisoned() || !recording->has_value()) return float_json(0.0f);
    return float_json((*recording)->level->load());
}

shell::Result<std::string> stop_recording(VoiceState& state) {
    // The recording is taken out first: a start while this waits begins a recording of its own.
    std::optional<Recording> out;
    {
        auto recording = state.recording.lock();
        if (recording.poisoned()) return shell::make_error(kPoisonedLock);
        if (!recording->has_value()) return shell::make_error("not recording");
        out = std::move(*recording);
        recording->reset();
    }
    Recording& taken = *out;
    wait_for_recorded_span(taken);

    // Joins the capture thread first, so the buffer is complete and nothing appends to it. The
    // callback's share of the buffer went with the stream: the samples can be moved out rather
    // than copied.
    taken.stream.reset();
    std::vector<float> samples;
    {
        auto captured = taken.buffer->lock();
        samples = std::move(*captured);
    }

    std::vector<float> mono = downmix_to_mono(samples, taken.channels);
    samples = {};
    if (mono.empty() || taken.sample_rate == kOutputRate) return float_array_json(mono);
    return float_array_json(resample_to_16k(mono, taken.sample_rate));
}

}  // namespace korvel::voice
