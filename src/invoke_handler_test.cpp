/*
 * Drives whole calls through an App that has host::invoke_handler installed and compares the
 * replies, so argument reading, routing and the wording of errors are tested together. Most tests
 * build their app with host_app(); the download test starts from the terminals' app instead,
 * because it needs a spawn to compete with the downloads. One test watches on which thread an
 * answer arrives, one feeds near-miss names, one starves the workers with silent downloads, and
 * the last two check argument errors and a bytes payload. Expected bodies are exact strings, so
 * rewording an error or reordering the argument reads in a command shows up here.
 */
#include "invoke_handler.hpp"

#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"
#include "model_download.hpp"
#include "pty_test_support.hpp"
#include "testing/hung_server.hpp"
#include "voice_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

using namespace korvel;
using shell::Json;
using shell::Route;
using testkit::call;

namespace {

// The VoiceState has to be managed before any call, since current_level, start_recording and
// stop_recording fetch it with app.state_of. The environment variable set here belongs to the
// whole process and stays set after the app is gone.
std::unique_ptr<shell::App> host_app() {
    auto app = testkit::make_app(testkit::context_allowing({}));
    (void)app->state().manage(std::make_shared<voice::VoiceState>());
    app->set_invoke_handler(host::invoke_handler);
    // The recording commands find no sound server here, never the machine's own.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/korvel-no-sound-server", 1);
    return app;
}

// The host commands answer every accepted call with a CommandOutput.
bool command_output(const shell::Reply& reply) { return reply.ok && reply.body.starts_with("{\"stdout\":"); }

}  // namespace

// Where each of the twelve runs, seen from the dispatch: an inline command has answered before
// the dispatch returns, on the dispatching thread; a task answers from one of the runtime's
// workers. Empty arguments: every command reads them where it runs, so even the refusal of a
// missing key comes from there.
TEST(InvokeHandler, TwelveNamesAndTheirRoutes) {
    auto app = host_app();
    const std::pair<const char*, Route> routes[] = {
        {"run_git", Route::Blocking},        {"link_dir", Route::Blocking},      {"unlink_dir", Route::Blocking},
        {"run_schtasks", Route::Blocking},   {"model_path", Route::Inline},      {"list_local_models", Route::Inline},
        {"current_level", Route::Inline},    {"start_recording", Route::Inline}, {"stop_recording", Route::Task},
        {"download_model", Route::Blocking}, {"inject_text", Route::Task},       {"transcribe_samples", Route::Task},
    };
    // Equal sizes together with the lookup in the loop catch a name that was added to this table
    // or to kHostCommandNames but not to both.
    ASSERT_EQ(std::size(routes), host::kHostCommandNames.size());
    for (const auto& [name, route] : routes) {
        EXPECT_NE(std::find(host::kHostCommandNames.begin(), host::kHostCommandNames.end(), name),
                  host::kHostCommandNames.end())
            << name;
        // The promise is shared between this iteration and the callback: std::promise cannot be
        // copied, and a command that outlasts a failed wait still needs a live promise to set.
        auto answered_on = std::make_shared<std::promise<std::thread::id>>();
        auto future = answered_on->get_future();
        shell::Responder responder(name,
                                   [answered_on](shell::Reply) { answered_on->set_value(std::this_thread::get_id()); });
        // Dispatched directly and not through call(), which hands back a finished reply and so
        // hides when and on which thread it was made.
        app->dispatch(shell::Invoke{name, Json::object(), std::move(responder), shell::CallOrigin{"main", ""}});
        // Must be sampled before the long wait below, after which the future is ready for every
        // route and the value would say nothing.
        const bool answered_in_dispatch = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        // Fatal on purpose: get() on a future that was never answered would block the whole run.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
        const bool on_this_thread = future.get() == std::this_thread::get_id();
        if (route == Route::Inline) {
            EXPECT_TRUE(answered_in_dispatch) << name;
            EXPECT_TRUE(on_this_thread) << name;
        } else {
            // Only the thread is checked for Task and Blocking, which are not told apart here. A
            // quick worker may already have answered when the dispatch returns, so
            // answered_in_dispatch proves nothing for them.
            EXPECT_FALSE(on_this_thread) << name;
        }
    }
}

// Each name is one slip away from a real one: a missing last letter, other case, a trailing space,
// a prefix, or nothing at all. The error repeats the name unchanged, so the empty one gives
// "Command  not found" with two spaces.
TEST(InvokeHandler, NamesAreMatchedWhole) {
    auto app = host_app();
    for (const char* name : {"list_local_model", "Model_path", "MODEL_PATH", "run_git ", "plugin_run_git", ""}) {
        auto reply = call(*app, name);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.body, std::string("Command ") + name + " not found");
    }
}

// Downloads from a server that never answers hold their workers for as long as it stays silent;
// the terminals' spawn is answered meanwhile, while those downloads are still waiting.
TEST(InvokeHandler, HungModelDownloadsLeaveTheWorkersToTheTerminals) {
    // Declared before the app, so it is destroyed after it.
    testkit::TempHome home;
    auto app = terminal::testing::pty_app();
    // Gone before the app, so that the app's end never waits on a download it holds.
    voice::testing::HungServer server;
    (void)app->state().manage(std::make_shared<voice::VoiceState>());
    // More than the task workers, so that downloads on them would take every one; all of them
    // allowed to run. Silence is waited out far longer than this test runs: only release()
    // ends the downloads.
    const std::size_t downloads = std::max(2u, std::thread::hardware_concurrency()) + 2;
    (void)app->state().manage(std::make_shared<voice::ModelDownloadSettings>(
        voice::ModelDownloadSettings{{"127.0.0.1", nullptr, voice::kMaxModelBytes, 600, downloads}}));
    app->set_invoke_handler(host::invoke_handler);

    std::vector<std::future<shell::Reply>> answers;
    for (std::size_t i = 0; i < downloads; ++i) {
        // Each download has its own answer, URL path and file name ("/m0" into "m0.bin", "/m1"
        // into "m1.bin"), so no two of them share a target.
        auto [responder, answer] = testkit::recording_responder("download_model");
        const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/m" + std::to_string(i);
        // Returns while the download is still pending; an inline route would hold this loop at the
        // first silent transfer.
        app->dispatch(shell::Invoke{"download_model", Json{{"url", url}, {"file", "m" + std::to_string(i) + ".bin"}},
                                    std::move(responder), shell::CallOrigin{"main", ""}});
        answers.push_back(std::move(answer));
    }
    // Downloads on the task workers would take every worker; the rest would wait for one.
    const std::size_t hung = std::min<std::size_t>(downloads, std::max(2u, std::thread::hardware_concurrency()));
    // With 8 hardware threads there are 10 downloads and hung is 8; where the thread count is
    // reported as 0 or 1, they are 4 and 2. Asking only for hung connections lets the test reach
    // the spawn check even if downloads ran on the task workers, so the failure is reported there.
    // The spawn must not be sent earlier, or it could be answered before the workers were under
    // load.
    ASSERT_GE(server.wait_for_connections(hung, std::chrono::seconds(60)), hung);
    // Polls with a zero wait, which leaves each future unconsumed for the get() at the end.
    const auto waiting = [&] {
        return static_cast<std::size_t>(std::count_if(answers.begin(), answers.end(), [](auto& answer) {
            return answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        }));
    };

    auto spawned = terminal::testing::pty_call_async(*app, "spawn", terminal::testing::bash_args("exit 0"));
    ASSERT_EQ(spawned.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "no terminal was spawned";
    auto reply = spawned.get();
    EXPECT_TRUE(reply.ok) << reply.body;
    // A successful spawn alone is not enough, as it could have been served after some download
    // gave up; all of them must still be unanswered.
    EXPECT_EQ(waiting(), downloads) << "the spawn waited for the downloads to end";

    // Nothing has been released yet, so reaching the full count shows that all the downloads are
    // in flight at once.
    EXPECT_EQ(server.wait_for_connections(downloads, std::chrono::seconds(60)), downloads);
    server.release();
    // The server never delivered a model, so each released download has to answer, and answer with
    // a failure.
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_FALSE(answer.get().ok);
    }
}

// Arguments are read one key at a time in table order; the first bad one ends the call.
TEST(InvokeHandler, ArgumentsOfEveryCommand) {
    testkit::TempHome home;
    auto app = host_app();
    // Taken from the app's own paths, so the expected model_path answer follows the home this test
    // runs in.
    const auto models = app->paths().app_data() / "models";
    // A row is judged in one of three ways: a non-empty error must be the exact failure text;
    // otherwise a host command must answer with a CommandOutput, and a voice command must match ok
    // and answer.
    struct Case {
        const char* command;
        Json args;
        std::string error;  // empty: the arguments were accepted
        // What a voice command with accepted arguments answers.
        bool ok = false;
        // The raw body: JSON text on success, such as "null" or "[]", and the plain message on
        // failure.
        std::string answer = {};
    };
    // The rows share one app and run in order. Several prove the reading order by leaving a later
    // key out: samples of {0.5, "x"} without modelPath must complain about the "x", not about the
    // missing key. The error column also holds refusals that have nothing to do with arguments:
    // start_recording finds no device, and therefore stop_recording has nothing to stop.
    const Case cases[] = {
        {"run_git", Json::object(), "command run_git missing required key cwd"},
        {"run_git",
         {{"cwd", 1}},
         "invalid args `cwd` for command `run_git`: invalid type: integer `1`, expected a string"},
        {"run_git", {{"cwd", "/tmp"}}, "command run_git missing required key args"},
        {"run_git",
         {{"cwd", "/tmp"}, {"args", {"status", 3}}},
         "invalid args `args` for command `run_git`: invalid type: integer `3`, expected a string"},
        {"run_git",
         {{"cwd", "/tmp"}, {"args", {"status"}}, {"env", {{"LC_ALL", 1}}}},
         "invalid args `env` for command `run_git`: invalid type: integer `1`, expected a string"},
        {"run_git", {{"cwd", "/tmp"}, {"args", {"status"}}, {"env", nullptr}}, ""},
        {"run_git", {{"cwd", "/tmp"}, {"args", Json::array()}}, ""},
        {"link_dir", {{"target", "/t"}}, "command link_dir missing required key link"},
        {"link_dir", {{"link", "/l"}}, "command link_dir missing required key target"},
        {"link_dir", {{"link", "/korvel-no-such-folder/l"}, {"target", "/t"}}, ""},
        {"unlink_dir", Json::object(), "command unlink_dir missing required key link"},
        {"unlink_dir", {{"link", "/korvel-no-such-folder/l"}}, ""},
        {"run_schtasks",
         {{"args", "x"}},
         "invalid args `args` for command `run_schtasks`: invalid type: string \"x\", expected a sequence"},
        {"run_schtasks", {{"args", {"/Query"}}}, ""},
        {"model_path", Json::object(), "command model_path missing required key name"},
        {"model_path", {{"name", "base.bin"}}, "", true, Json(models / "base.bin").dump()},
        {"list_local_models", Json::object(), "", true, "[]"},
        {"start_recording", Json::object(), "no input device"},
        {"stop_recording", Json::object(), "not recording"},
        {"download_model", {{"file", "f"}}, "command download_model missing required key url"},
        {"download_model", {{"url", "https://x/y"}}, "command download_model missing required key file"},
        {"download_model", {{"url", "https://x/y"}, {"file", "f"}}, "", false, "model download host not allowed"},
        {"inject_text", Json::object(), "command inject_text missing required key text"},
        {"inject_text",
         {{"text", "hi"}, {"restoreDelayMs", -5}},
         "invalid args `restoreDelayMs` for command `inject_text`: invalid value: integer `-5`, expected u64"},
        {"inject_text", {{"text", ""}}, "", true, "null"},
        {"transcribe_samples", {{"modelPath", "m"}}, "command transcribe_samples missing required key samples"},
        {"transcribe_samples",
         {{"samples", {0.5, "x"}}},
         "invalid args `samples` for command `transcribe_samples`: invalid type: string \"x\", expected f32"},
        {"transcribe_samples", {{"samples", {0.5}}}, "command transcribe_samples missing required key modelPath"},
        {"transcribe_samples",
         {{"samples", {0.5}}, {"modelPath", "m"}, {"language", 2}},
         "invalid args `language` for command `transcribe_samples`: invalid type: integer `2`, expected a string"},
        {"transcribe_samples",
         {{"samples", Json::array()}, {"modelPath", "m"}},
         "",
         false,
         "local transcription not available in this build (compiled without the local-whisper feature)"},
    };
    for (const auto& c : cases) {
        auto reply = call(*app, c.command, c.args);
        // A string_view compares characters; comparing the const char* with a literal would
        // compare addresses.
        const std::string_view name = c.command;
        const bool host_command = name == "run_git" || name == "link_dir" || name == "unlink_dir" ||
                                  name == "run_schtasks";
        // Tested first because host commands also have rows with argument errors, which carry no
        // CommandOutput.
        if (!c.error.empty()) {
            EXPECT_FALSE(reply.ok) << c.command;
            EXPECT_EQ(reply.body, c.error) << c.command << " " << c.args.dump();
        } else if (host_command) {
            EXPECT_TRUE(command_output(reply)) << c.command << " " << c.args.dump() << ": " << reply.body;
        } else {
            EXPECT_EQ(reply.ok, c.ok) << c.command << " " << c.args.dump() << ": " << reply.body;
            EXPECT_EQ(reply.body, c.answer) << c.command << " " << c.args.dump();
        }
    }
    // Asked after the table, where start_recording was refused, so nothing has been recorded. The
    // command writes its own JSON text, and the body must be exactly "0".
    const auto level = call(*app, "current_level", Json::object());
    EXPECT_TRUE(level.ok);
    EXPECT_EQ(level.body, "0");
}

// Uses model_path because it reads a key: the refusal names the key that was being read.
TEST(InvokeHandler, BytesPayloadIsRefusedWithItsOwnMessage) {
    auto app = host_app();
    auto reply = call(*app, "model_path", shell::Bytes{{1, 2}});
    EXPECT_EQ(reply.body, "command model_path expected a value for key name but the IPC call used a bytes payload");
}
