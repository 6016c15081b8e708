// Ten minutes of 48 kHz stereo through stop_recording's work: the downmix, the resampler's
// vectorised pass against its scalar loop in the same run, and the JSON text of the answer;
// then the whole stop_recording of such a recording, which holds the event loop while it runs.
//
// usage: voice_resample [seconds of audio, default 600]

#include "load_average.hpp"
#include "mono_downmix.hpp"
#include "recording_commands.hpp"
#include "sample_text.hpp"
#include "sinc_resampler.hpp"
#include "speech_signal.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using namespace korvel::voice;

struct Took {
    double wall = 0.0;  // what the event loop would wait
    double cpu = 0.0;   // this thread's own time, steadier on a busy machine
};

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <class F>
Took time_of(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            thread_cpu_seconds() - cpu_start};
}

void print(const char* what, Took took, const std::string& note = "") {
    std::printf("%-22s %8.3f s wall %8.3f s cpu   %s\n", what, took.wall, took.cpu, note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t seconds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 600;
    const std::string load = load_average();
    const std::uint32_t rate = 48000;
    const auto stereo = korvel::bench::speech_like_stereo(seconds * rate);

    std::vector<float> mono;
    const Took downmix = time_of([&] { mono = downmix_to_mono(stereo, 2); });
    std::vector<float> fast, reference;
    const Took vectorised = time_of([&] { fast = resample_to_16k(mono, rate, DotProducts::Vectorised); });
    const Took scalar = time_of([&] { reference = resample_to_16k(mono, rate, DotProducts::Scalar); });
    std::string text;
    const Took writing = time_of([&] { text = float_array_json(fast); });

    char note[160];
    std::printf("voice_resample: %zu s of 48 kHz stereo: %zu frames -> %zu samples at 16 kHz, load average %s\n",
                seconds, mono.size(), fast.size(), load.c_str());
    print("downmix", downmix);
    print("resample, vectorised", vectorised);
    std::snprintf(note, sizeof note, "vectorised is %.1fx faster (cpu), %.1fx (wall)", scalar.cpu / vectorised.cpu,
                  scalar.wall / vectorised.wall);
    print("resample, scalar loop", scalar, note);
    std::snprintf(note, sizeof note, "%.1f MB, %.2f bytes a sample", static_cast<double>(text.size()) / 1e6,
                  static_cast<double>(text.size()) / static_cast<double>(fast.size()));
    print("answer as JSON text", writing, note);

    // The command itself, over a recording whose capture has already ended.
    VoiceState state;
    {
        auto recording = state.recording.lock();
        auto buffer = std::make_shared<SampleBuffer>(stereo);
        recording->emplace(Recording{nullptr, std::move(buffer), std::make_shared<LevelMeter>(), rate, 2});
    }
    korvel::shell::Result<std::string> answer = std::string();
    const Took stop = time_of([&] { answer = stop_recording(state); });
    print("stop_recording", stop, "holds the event loop: copy, downmix, resample, text");
    return answer.ok() && answer->size() == text.size() ? 0 : 1;
}
