/*
 * Calls the voice command bodies directly, without the dispatcher, and compares their JSON answers
 * and exact error texts. Each test gets its own temporary home, so the models folder does not
 * exist until a test creates it. Several tests rely on that absence to show that a refused or
 * read-only call leaves the disk untouched.
 */
#include "voice_commands.hpp"

#include "korvel/shell/temp_home.hpp"
#include "korvel/shell/testing.hpp"
#include "models_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace korvel;
using shell::Json;
namespace fs = std::filesystem;

namespace {

// The home is declared before the app so that it is set up first and, as members are destroyed in
// reverse, outlives the app that takes its paths from it.
struct VoiceCommands : ::testing::Test {
    testkit::TempHome home;
    std::unique_ptr<shell::App> app = testkit::make_app(testkit::context_allowing({}));
    fs::path models() const { return voice::models_dir(app->paths()); }
};

}  // namespace

TEST_F(VoiceCommands, ModelPathJoinsTheLastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"ggml-base.bin", "ggml-base.bin"},
        {"some/folder/ggml-base.bin", "ggml-base.bin"},
        {"..\\..\\ggml-base.bin", "ggml-base.bin"},
    };
    for (const auto& [name, file] : cases) {
        auto path = voice::model_path(*app, name);
        ASSERT_TRUE(path.ok()) << name << ": " << path.error().message;
        EXPECT_EQ(*path, Json((models() / file).string())) << name;
    }
    // None of these ends in a usable file name: "a/.." still ends in "..", and "/" has nothing
    // after its slash.
    for (const char* name : {"..", "", "a/..", "/"}) {
        auto path = voice::model_path(*app, name);
        ASSERT_FALSE(path.ok()) << name;
        EXPECT_EQ(path.error().message, "invalid model name") << name;
    }
    // It never makes the folder.
    EXPECT_FALSE(fs::exists(models()));
}

TEST_F(VoiceCommands, ListLocalModels) {
    auto none = voice::list_local_models(*app);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, Json::array());

    fs::create_directories(models());
    // Only "a.bin" is listed afterwards: the extension is compared case-sensitively, so "b.BIN" is
    // left out along with the text file.
    for (const char* name : {"a.bin", "b.BIN", "c.txt"}) std::ofstream(models() / name) << "x";
    auto listed = voice::list_local_models(*app);
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(*listed, Json::array({"a.bin"}));
}

TEST_F(VoiceCommands, DownloadModelRefusesOtherHostsBeforeTouchingTheDisk) {
    // In the second URL the allowed host stands before the "@", where it is only user information;
    // the host contacted would be localhost. A check that merely searched the text for the allowed
    // name would let it through.
    const std::pair<const char*, const char*> cases[] = {
        {"https://localhost/ggml-base.bin", "model download host not allowed"},
        {"https://" KORVEL_TEST_MODEL_HOST "@localhost/ggml-base.bin", "model download host not allowed"},
        {"http://" KORVEL_TEST_MODEL_HOST "/ggml-base.bin", "model download must use https"},
        {"not a url", "invalid URL"},
    };
    for (const auto& [url, error] : cases) {
        auto stored = voice::download_model(*app, url, "ggml-base.bin");
        ASSERT_FALSE(stored.ok()) << url;
        EXPECT_EQ(stored.error().message, error) << url;
    }
    EXPECT_FALSE(fs::exists(models()));

    // The URL passes the host check here, so the error can only come from the file name.
    auto bad_name = voice::download_model(*app, "https://" KORVEL_TEST_MODEL_HOST "/x.bin", "..");
    ASSERT_FALSE(bad_name.ok());
    EXPECT_EQ(bad_name.error().message, "invalid file name");

    fs::create_directories(models());
    // With a file of that name already in the folder, the call succeeds and answers its path.
    std::ofstream(models() / "ggml-base.bin") << "here";
    auto existing = voice::download_model(*app, "https://" KORVEL_TEST_MODEL_HOST "/ggml-base.bin", "ggml-base.bin");
    ASSERT_TRUE(existing.ok()) << existing.error().message;
    EXPECT_EQ(*existing, Json((models() / "ggml-base.bin").string()));
}

TEST_F(VoiceCommands, InjectingNothingAnswersNull) {
    auto injected = voice::inject_text(*app, "", 500);
    ASSERT_TRUE(injected.ok()) << injected.error().message;
    EXPECT_EQ(*injected, Json(nullptr));
}

TEST_F(VoiceCommands, InjectingWhenTheEventLoopDropsTheWork) {
    // This app's main-thread runner discards the function it is given. That destroys the last
    // owner of the promise, so inject_text gets an error instead of blocking.
    shell::App dropping(testkit::context_allowing({}), {}, [](std::function<void()>) {});
    auto injected = voice::inject_text(dropping, "text", 500);
    ASSERT_FALSE(injected.ok());
    EXPECT_EQ(injected.error().message, "receiving on a closed channel");
}

TEST_F(VoiceCommands, TranscribeSamplesAlwaysFails) {
    // Two sample lists times two languages gives four calls, and none of these arguments changes
    // the answer.
    for (const auto& samples : {std::vector<float>{}, std::vector<float>{0.5f, -0.25f}}) {
        for (const auto& language : {std::optional<std::string>{}, std::optional<std::string>{"de"}}) {
            auto text = voice::transcribe_samples(samples, "/models/ggml-base.bin", language);
            ASSERT_FALSE(text.ok());
            EXPECT_EQ(text.error().message,
                      "local transcription not available in this build (compiled without the local-whisper feature)");
        }
    }
}
