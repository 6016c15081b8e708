// The real host with one extra plugin, "bench", whose commands exist only to measure the
// bridge: a tiny answer, and one terminal read's worth (4,096 bytes) answered as a JSON list of
// numbers and as bytes, the form a terminal read travels in. For the voice answer it also puts a
// finished recording of a given length in place, for the real stop_recording to answer, and
// reports the longest the event loop went without turning.

#include "korvel/shell/app.hpp"
#include "recording_commands.hpp"
#include "run.hpp"
#include "speech_signal.hpp"
#include "voice_state.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace korvel::shell;

class BenchPlugin final : public TablePlugin {
public:
    BenchPlugin() {
        command("fill_recording", Route::Inline, fill_recording);
        // The answer of a stop made beforehand, sent again on its own: what its delivery costs
        // without the stop's work.
        command("prepare_answer", Route::Inline, [this](const ArgReader& args, App& app) -> Result<Json> {
            auto filled = fill_recording(args, app);
            if (!filled) return filled;
            auto answer = korvel::voice::stop_recording(app.state_of<korvel::voice::VoiceState>());
            if (!answer) return answer.error();
            prepared_answer_ = std::move(answer).value();
            return Json(prepared_answer_.size());
        });
        raw_command("prepared_answer",
                    [this](Invoke& call, App&) { call.responder.resolve_json_text(prepared_answer_); });
        command("longest_wait", Route::Inline,
                [this](const ArgReader&, App&) -> Result<Json> { return take_longest_wait(); });
        command("tiny", Route::Inline, [](const ArgReader&, App&) -> Result<Json> { return Json(1); });
        command("numbers", Route::Blocking, [](const ArgReader&, App&) -> Result<Json> {
            Json numbers = Json::array();
            for (int i = 0; i < 4096; ++i) numbers.push_back(97 + i % 26);
            return numbers;
        });
        bytes_command("bytes", Route::Blocking, [](const ArgReader& args, App&) -> Result<std::vector<std::uint8_t>> {
            auto size = args.optional<int>("size");
            if (!size) return size.error();
            const int count = size->value_or(4096);
            if (count < 0 || count > (1 << 20)) return make_error("bench bytes: size must be 0 to 1 MiB");
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(97 + i % 26);
            return bytes;
        });
    }
    std::string name() const override { return "bench"; }

    Result<void> initialize(App&) override {
        last_turn_ = g_get_monotonic_time();
        g_timeout_add(5, on_turn, this);
        return {};
    }

private:
    // A recording at 48 kHz stereo whose capture has ended, as after a stream error.
    static Result<Json> fill_recording(const ArgReader& args, App& app) {
        auto seconds = args.required<std::uint64_t>("seconds");
        if (!seconds) return seconds.error();
        auto buffer = std::make_shared<korvel::voice::SampleBuffer>(
            korvel::bench::speech_like_stereo(*seconds * 48000));
        auto recording = app.state_of<korvel::voice::VoiceState>().recording.lock();
        recording->emplace(korvel::voice::Recording{nullptr, std::move(buffer),
                                                    std::make_shared<korvel::voice::LevelMeter>(), 48000, 2});
        return Json(nullptr);
    }

    static gboolean on_turn(gpointer data) {
        auto* self = static_cast<BenchPlugin*>(data);
        const gint64 now = g_get_monotonic_time();
        self->longest_wait_us_ = std::max(self->longest_wait_us_, now - self->last_turn_);
        self->last_turn_ = now;
        return G_SOURCE_CONTINUE;
    }

    std::string prepared_answer_;
    gint64 last_turn_ = 0;
    gint64 longest_wait_us_ = 0;

public:
    // The longest gap between two turns of a 5 ms timer since the last call, in ms.
    Result<Json> take_longest_wait() {
        const double ms = static_cast<double>(longest_wait_us_) / 1000.0;
        longest_wait_us_ = 0;
        return Json(ms);
    }
};

Context bench_context() {
    Context ctx = generate_context();
    for (auto& cap : ctx.capabilities) {
        cap.allowed.insert("bench|tiny");
        cap.allowed.insert("bench|numbers");
        cap.allowed.insert("bench|bytes");
        cap.allowed.insert("bench|fill_recording");
        cap.allowed.insert("bench|longest_wait");
        cap.allowed.insert("bench|prepare_answer");
        cap.allowed.insert("bench|prepared_answer");
    }
    return ctx;
}

}  // namespace

int main(int argc, char** argv) {
    Builder builder;
    korvel::host::assemble(builder);
    builder.plugin(std::make_unique<BenchPlugin>());
    builder.run(bench_context, argc, argv);
}
