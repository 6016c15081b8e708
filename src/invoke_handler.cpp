#include "invoke_handler.hpp"

#include "host_commands.hpp"
#include "recording_commands.hpp"
#include "voice_commands.hpp"

#include <map>
#include <string>
#include <vector>

namespace korvel::host {

using shell::ArgReader;
using shell::Json;
using shell::Result;
using shell::Route;

namespace {

// A command answers with a JSON value, or with JSON text it wrote itself (the recording
// commands write 32-bit floats in their own shortest form).
struct Command {
    Route route;
    shell::CommandBody body;
    shell::JsonTextCommandBody text_body = nullptr;
};

// Arguments are read one key at a time in this order; the first bad one ends the call.
const std::map<std::string, Command, std::less<>>& voice_commands() {
    static const std::map<std::string, Command, std::less<>> table{
        {"model_path",
         {Route::Inline,
          [](const ArgReader& args, shell::App& app) -> Result<Json> {
              auto name = args.required<shell::SystemString>("name");
              if (!name) return name.error();
              return voice::model_path(app, *name);
          }}},
        {"list_local_models",
         {Route::Inline,
          [](const ArgReader&, shell::App& app) -> Result<Json> { return voice::list_local_models(app); }}},
        {"current_level",
         {Route::Inline, nullptr,
          [](const ArgReader&, shell::App& app) -> Result<std::string> {
              return voice::current_level(app.state_of<voice::VoiceState>());
          }}},
        {"start_recording",
         {Route::Inline, nullptr,
          [](const ArgReader&, shell::App& app) -> Result<std::string> {
              return voice::start_recording(app.state_of<voice::VoiceState>());
          }}},
        // A task: the stop may wait for a source that delivers in large pieces, and the window
        // must not stop drawing meanwhile.
        {"stop_recording",
         {Route::Task, nullptr,
          [](const ArgReader&, shell::App& app) -> Result<std::string> {
              return voice::stop_recording(app.state_of<voice::VoiceState>());
          }}},
        // A transfer can take long, and a slow server longer: it waits on the pool for
        // blocking work, never on the task workers that terminals and the other tasks share.
        {"download_model",
         {Route::Blocking,
          [](const ArgReader& args, shell::App& app) -> Result<Json> {
              auto url = args.required<std::string>("url");
              if (!url) return url.error();
              auto file = args.required<shell::SystemString>("file");
              if (!file) return file.error();
              return voice::download_model(app, *url, *file);
          }}},
        {"inject_text",
         {Route::Task,
          [](const ArgReader& args, shell::App& app) -> Result<Json> {
              auto text = args.required<std::string>("text");
              if (!text) return text.error();
              auto delay = args.optional<std::uint64_t>("restoreDelayMs");
              if (!delay) return delay.error();
              return voice::inject_text(app, *text, delay->value_or(500));
          }}},
        {"transcribe_samples",
         {Route::Task,
          [](const ArgReader& args, shell::App&) -> Result<Json> {
              auto samples = args.required<std::vector<float>>("samples");
              if (!samples) return samples.error();
              auto model = args.required<shell::SystemString>("modelPath");
              if (!model) return model.error();
              auto language = args.optional<std::string>("language");
              if (!language) return language.error();
              return voice::transcribe_samples(*samples, *model, *language);
          }}},
    };
    return table;
}

}  // namespace

bool invoke_handler(shell::Invoke& call, shell::App& app) {
    if (host_command_handler(call, app)) return true;
    const auto& table = voice_commands();
    auto it = table.find(call.command);
    if (it == table.end()) return false;
    if (it->second.text_body) shell::run_routed_json_text(it->second.route, std::move(call), app, it->second.text_body);
    else shell::run_routed(it->second.route, std::move(call), app, it->second.body);
    return true;
}

}  // namespace korvel::host
