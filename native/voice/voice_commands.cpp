/*
 * Turns the outcome of the model-folder, download and injection helpers into a JSON value or an
 * error. The model functions share one folder, worked out from the app's paths at each call. Text
 * injection crosses threads: the work is posted to the main thread, and the calling thread blocks
 * on a future until the outcome or the loss of the work reaches it.
 */
#include "voice_commands.hpp"

#include "model_download.hpp"
#include "model_files.hpp"
#include "models_dir.hpp"
#include "text_injection.hpp"

#include <future>
#include <memory>

namespace korvel::voice {

namespace {

Json path_answer(const std::filesystem::path& path) { return Json(path_text(path)); }

}  // namespace

Result<Json> model_path(shell::App& app, const std::string& name) {
    const auto file = last_path_component(name);
    if (!file) return shell::make_error("invalid model name");
    return path_answer(models_dir(app.paths()) / *file);
}

Result<Json> list_local_models(shell::App& app) {
    Json names = Json::array();
    for (auto& name : list_model_names(models_dir(app.paths()))) names.push_back(std::move(name));
    return names;
}

Result<Json> download_model(shell::App& app, const std::string& url, const std::string& file) {
    // Null when the app manages no such settings; the built-in model host then applies.
    const auto* configured = app.state().try_get<ModelDownloadSettings>();
    auto stored = download_model_file(models_dir(app.paths()), url, file,
                                      configured ? configured->settings : DownloadSettings{KORVEL_MODEL_HOST});
    if (!stored) return stored.error();
    return path_answer(*stored);
}

Result<Json> inject_text(shell::App& app, const std::string& text, std::uint64_t restore_delay_ms) {
    // The clipboard and the keys are the event loop's; this worker waits for their outcome.
    auto outcome = std::make_shared<std::promise<Result<void>>>();
    auto answered = outcome->get_future();
    app.runtime().run_on_main([outcome, text, restore_delay_ms] {
        inject_on_main(text, restore_delay_ms,
                       [outcome](Result<void> result) { outcome->set_value(std::move(result)); });
    });
    // Gives up this thread's share of the promise, leaving the posted work as its owner. If that
    // work is destroyed unrun, the promise dies with it and get() throws; with a share still held
    // here, get() would wait forever.
    outcome.reset();
    try {
        auto result = answered.get();
        if (!result) return result.error();
        return Json(nullptr);
    } catch (const std::future_error&) {
        // The event loop dropped the work without running it.
        return shell::make_error("receiving on a closed channel");
    }
}

Result<Json> transcribe_samples(const std::vector<float>&, const std::string&, const std::optional<std::string>&) {
    return shell::make_error(
        "local transcription not available in this build (compiled without the local-whisper feature)");
}

}  // namespace korvel::voice
