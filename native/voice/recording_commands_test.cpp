// The recording commands against a real PulseAudio server started for each test.

#include "recording_commands.hpp"
#include "sample_format.hpp"
#include "testing/pulse_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace korvel::voice {
namespace {

using testing::PulseServer;
using testing::StderrFile;
using namespace std::chrono_literals;

std::vector<float> answer_samples(const shell::Result<std::string>& answer) {
    EXPECT_TRUE(answer.ok()) << answer.error().message;
    std::vector<float> out;
    if (!answer) return out;
    for (const auto& v : nlohmann::json::parse(*answer)) out.push_back(v.get<float>());
    return out;
}

float level(VoiceState& state) {
    auto answer = current_level(state);
    EXPECT_TRUE(answer.ok());
    return std::stof(*answer);
}

// Waits, up to a deadline that only a broken server reaches, for `done` to hold.
bool eventually(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// Quiet samples that end in a loud tail: the level reaches 1.0 only once the tail is captured,
// which tells the test that everything before it has arrived.
template <class Sample>
std::vector<Sample> quiet_then_loud(std::size_t quiet, std::size_t loud, Sample (*make)(std::size_t, bool)) {
    std::vector<Sample> out;
    for (std::size_t i = 0; i < quiet; ++i) out.push_back(make(i, false));
    for (std::size_t i = 0; i < loud; ++i) out.push_back(make(i, true));
    return out;
}

std::int16_t s16_sample(std::size_t i, bool loud) {
    if (loud) return i % 2 ? 29000 : -29000;
    return static_cast<std::int16_t>(static_cast<int>(i % 1999) - 999);  // every value distinct in a run
}

float f32_sample(std::size_t i, bool loud) {
    if (loud) return i % 2 ? 0.9f : -0.9f;
    return static_cast<float>(static_cast<int>(i % 4001) - 2000) / 65536.0f;
}

// Feeds the samples and waits until the loud tail has been captured.
template <class Sample>
void feed_and_wait(VoiceState& state, const std::filesystem::path& fifo, const std::vector<Sample>& samples) {
    testing::feed(fifo, samples.data(), samples.size() * sizeof(Sample));
    ASSERT_TRUE(eventually([&] { return level(state) == 1.0f; }));
    std::this_thread::sleep_for(200ms);  // the rest of the tail's chunk
}

TEST(RecordingCommands, ToneRaisesTheLevelAndSilenceReadsZero) {
    PulseServer server;
    server.null_sink("speakers", "rate=48000 channels=2");
    VoiceState state;
    EXPECT_EQ(level(state), 0.0f);  // no recording
    ASSERT_TRUE(start_recording(state).ok());

    // The monitor of a sink nobody plays into delivers silence.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(level(state), 0.0f);

    std::thread tone([] {
        testing::run_shell(
            "sox -q -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth 1.5 sine 440 vol 0.5 | "
            "pacat --playback --raw --rate=48000 --channels=2 --format=s16le --device=speakers");
    });
    EXPECT_TRUE(eventually([&] { return level(state) > 0.0f; }));
    tone.join();

    const auto samples = answer_samples(stop_recording(state));
    EXPECT_GT(samples.size(), 0u);
    EXPECT_EQ(level(state), 0.0f);  // stopped
    EXPECT_EQ(server.record_streams(), 0);
}

TEST(RecordingCommands, SixteenKilohertzMonoComesBackExactlyAsCaptured) {
    struct Case {
        const char* format;
        std::function<void(VoiceState&, const std::filesystem::path&, std::vector<float>&)> feed;
    };
    const Case cases[] = {
        {"s16le",
         [](VoiceState& state, const std::filesystem::path& fifo, std::vector<float>& expected) {
             auto samples = quiet_then_loud<std::int16_t>(16000, 320, s16_sample);
             for (auto s : samples) expected.push_back(from_i16(s));
             feed_and_wait(state, fifo, samples);
         }},
        {"float32le",
         [](VoiceState& state, const std::filesystem::path& fifo, std::vector<float>& expected) {
             auto samples = quiet_then_loud<float>(16000, 320, f32_sample);
             expected = samples;
             feed_and_wait(state, fifo, samples);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        PulseServer server;
        const auto fifo = server.pipe_source(c.format, 16000, 1);
        VoiceState state;
        StderrFile errors;
        ASSERT_TRUE(start_recording(state).ok());
        std::vector<float> expected;
        c.feed(state, fifo, expected);
        const auto samples = answer_samples(stop_recording(state));
        EXPECT_EQ(samples, expected);  // not resampled, bit for bit
        const std::string format = std::string(c.format) == "s16le" ? "I16" : "F32";
        EXPECT_EQ(errors.text(), "[voice] input device: Unix FIFO source " + fifo.string() +
                                     " | rate 16000 | channels 1 | format " + format + "\n");
    }
}

TEST(RecordingCommands, FortyEightKilohertzStereoIsDownmixedAndResampled) {
    struct Case {
        const char* format;
        std::size_t bytes_per_sample;
        float left, right;
    };
    const Case cases[] = {
        {"s16le", 2, from_i16(6554), from_i16(-3277)},
        {"float32le", 4, 0.2f, -0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        PulseServer server;
        const auto fifo = server.pipe_source(c.format, 48000, 2);
        VoiceState state;
        ASSERT_TRUE(start_recording(state).ok());
        // One second of a steady stereo pair with a loud last 20 ms.
        const std::size_t frames = 48000, loud_frames = 960;
        std::vector<std::uint8_t> bytes;
        auto put = [&](float value, std::int16_t as_s16) {
            const auto at = bytes.size();
            bytes.resize(at + c.bytes_per_sample);
            if (c.bytes_per_sample == 2) std::memcpy(&bytes[at], &as_s16, 2);
            else std::memcpy(&bytes[at], &value, 4);
        };
        for (std::size_t f = 0; f < frames; ++f) {
            const bool loud = f >= frames - loud_frames;
            put(loud ? 0.9f : c.left, loud ? 29491 : 6554);
            put(loud ? -0.9f : c.right, loud ? -29491 : -3277);
        }
        testing::feed(fifo, bytes.data(), bytes.size());
        ASSERT_TRUE(eventually([&] { return level(state) == 1.0f; }));
        std::this_thread::sleep_for(200ms);

        const auto samples = answer_samples(stop_recording(state));
        ASSERT_EQ(samples.size(), 15956u);  // 48,000 mono samples in one pass
        const float mean = (c.left + c.right) / 2.0f;
        for (std::size_t i = 200; i < 15000; i += 97) EXPECT_NEAR(samples[i], mean, 1e-5f) << i;
    }
}

TEST(RecordingCommands, UnsupportedFormatIsNamedAfterTheDeviceLine) {
    PulseServer server;
    server.null_sink("wide", "format=s32le rate=48000 channels=2");
    VoiceState state;
    StderrFile errors;
    const auto started = start_recording(state);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message, "unsupported sample format: I32");
    EXPECT_EQ(errors.text(), "[voice] input device: Monitor of Null Output | rate 48000 | channels 2 | format I32\n");
    EXPECT_EQ(stop_recording(state).error().message, "not recording");
    EXPECT_EQ(server.record_streams(), 0);
}

TEST(RecordingCommands, NoInputDevice) {
    {
        PulseServer server;  // a server with no source at all
        VoiceState state;
        StderrFile errors;
        const auto started = start_recording(state);
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().message, "no input device");
        EXPECT_EQ(errors.text(), "");  // no device, no device line
    }
    {
        PulseServer server;
        ::setenv("PULSE_SERVER", ("unix:" + (server.root() / "nobody-listens").string()).c_str(), 1);
        VoiceState state;
        const auto started = start_recording(state);
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().message, "no input device");
        EXPECT_EQ(level(state), 0.0f);
    }
}

TEST(RecordingCommands, StreamErrorKeepsWhatWasCapturedBeforeIt) {
    PulseServer server;
    const auto fifo = server.pipe_source("s16le", 16000, 1);
    VoiceState state;
    StderrFile errors;
    ASSERT_TRUE(start_recording(state).ok());
    auto samples = quiet_then_loud<std::int16_t>(8000, 320, s16_sample);
    feed_and_wait(state, fifo, samples);

    // The device goes away mid-recording.
    server.pactl("unload-module module-pipe-source");
    ASSERT_TRUE(eventually([&] { return errors.text().find("audio stream error: ") != std::string::npos; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(level(state), 1.0f);  // still recording: the last level stays

    std::vector<float> expected;
    for (auto s : samples) expected.push_back(from_i16(s));
    EXPECT_EQ(answer_samples(stop_recording(state)), expected);
    const std::string text = errors.text();
    const auto line = text.find("audio stream error: ");
    EXPECT_EQ(text.find("audio stream error: ", line + 1), std::string::npos) << "one line only:\n" << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(stop_recording(state).error().message, "not recording");
}

TEST(RecordingCommands, SecondStartKeepsTheFirstRecording) {
    PulseServer server;
    const auto fifo = server.pipe_source("s16le", 16000, 1);
    VoiceState state;
    StderrFile errors;
    ASSERT_TRUE(start_recording(state).ok());
    auto first = quiet_then_loud<std::int16_t>(4000, 320, s16_sample);
    feed_and_wait(state, fifo, first);

    const auto again = start_recording(state);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, "null");
    EXPECT_EQ(server.record_streams(), 1);
    auto second = quiet_then_loud<std::int16_t>(3000, 320, s16_sample);
    feed_and_wait(state, fifo, second);

    std::vector<float> expected;
    for (auto s : first) expected.push_back(from_i16(s));
    for (auto s : second) expected.push_back(from_i16(s));
    EXPECT_EQ(answer_samples(stop_recording(state)), expected);
    // The device line of the one start that opened a device.
    const std::string text = errors.text();
    EXPECT_EQ(text.find("[voice] input device: "), 0u);
    EXPECT_EQ(text.find("[voice] input device: ", 1), std::string::npos);
}

TEST(RecordingCommands, StopRightAfterStartAndWithoutARecording) {
    PulseServer server;
    server.pipe_source("s16le", 48000, 2);
    VoiceState state;
    const auto idle = stop_recording(state);
    ASSERT_FALSE(idle.ok());
    EXPECT_EQ(idle.error().message, "not recording");

    ASSERT_TRUE(start_recording(state).ok());
    EXPECT_EQ(server.record_streams(), 1);
    const auto empty = stop_recording(state);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, "[]");
    EXPECT_EQ(server.record_streams(), 0);
    EXPECT_EQ(stop_recording(state).error().message, "not recording");
}

TEST(RecordingCommands, ReleasingTheStateStopsTheStream) {
    PulseServer server;
    server.pipe_source("s16le", 16000, 1);
    auto state = std::make_unique<VoiceState>();
    ASSERT_TRUE(start_recording(*state).ok());
    EXPECT_EQ(server.record_streams(), 1);
    state.reset();  // as when the process ends with a recording in place
    EXPECT_TRUE(eventually([&] { return server.record_streams() == 0; }));
}

TEST(RecordingCommands, PoisonedStateRefusesStartAndStop) {
    VoiceState state;
    try {
        auto held = state.recording.lock();
        throw std::runtime_error("a command failed while holding the state");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(start_recording(state).error().message, "poisoned lock: another task failed inside");
    EXPECT_EQ(stop_recording(state).error().message, "poisoned lock: another task failed inside");
    const auto level_answer = current_level(state);
    ASSERT_TRUE(level_answer.ok());
    EXPECT_EQ(*level_answer, "0");
}

// A recording whose capture stream has already ended (and never told when it started) answers
// with what its buffer holds, at once.
TEST(RecordingCommands, ARecordingWithoutAStreamAnswersWhatItHolds) {
    VoiceState state;
    {
        auto recording = state.recording.lock();
        auto buffer = std::make_shared<SampleBuffer>(std::vector<float>(1600, 0.25f));
        recording->emplace(Recording{nullptr, std::move(buffer), std::make_shared<LevelMeter>(), 16000, 1});
    }
    const auto answer = stop_recording(state);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(nlohmann::json::parse(*answer).size(), 1600u);
}

}  // namespace
}  // namespace korvel::voice

namespace korvel::voice {
namespace {

// A recording of 1.5 s gives 1.5 s of samples (16 kHz mono after conversion), whether the source
// delivers every few milliseconds or in large pieces: an idle null sink's monitor, and one that a
// tone plays into, ten times in a row each. The two sources are two tests, each with a sound
// server of its own, so they run side by side: each takes its ten recordings' time.
void expect_whole_spans(bool tone) {
    PulseServer server;
    server.null_sink("speakers", "rate=48000 channels=2");
    for (int run = 0; run < 10; ++run) {
        VoiceState state;
        std::thread player;
        if (tone)
            player = std::thread([] {
                testing::run_shell(
                    "sox -q -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth 2.5 sine 440 vol 0.5 | "
                    "pacat --playback --raw --rate=48000 --channels=2 --format=s16le --device=speakers");
            });
        ASSERT_TRUE(start_recording(state).ok());
        std::this_thread::sleep_for(1500ms);
        const auto samples = answer_samples(stop_recording(state));
        if (player.joinable()) player.join();
        EXPECT_NEAR(static_cast<double>(samples.size()), 24000.0, 1200.0) << "tone " << tone << ", run " << run;
    }
}

TEST(RecordingCommands, ARecordingOfSilenceHoldsTheWholeSpanItRecorded) { expect_whole_spans(false); }

TEST(RecordingCommands, ARecordingOfAToneHoldsTheWholeSpanItRecorded) { expect_whole_spans(true); }

}  // namespace
}  // namespace korvel::voice
