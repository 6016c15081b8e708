#include "model_download.hpp"

#include "korvel/shell/testing.hpp"
#include "testing/https_server.hpp"
#include "testing/hung_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

using namespace korvel;
using voice::DownloadSettings;
using voice::download_model_file;
using voice::testing::HttpsServer;
using voice::testing::HungServer;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kModelBytes = 2 * 1024 * 1024;

std::string model_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * seed + i / 4096) % 251);
    return bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int port_of(SoupServerMessage* message) { return g_uri_get_port(soup_server_message_get_uri(message)); }

void serve_bytes(SoupServerMessage* message, const std::string& bytes) {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY, bytes.data(), bytes.size());
}

// Promises the whole model, sends the first half and then drops the connection.
void serve_cut_short(SoupServerMessage* message, const std::string& bytes) {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_message_headers_set_content_length(soup_server_message_get_response_headers(message), bytes.size());
    const std::size_t half = bytes.size() / 2;
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, bytes.data(), half);
    auto* sent = new std::size_t(0);
    g_signal_connect_data(
        message, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage* message, guint chunk, gpointer data) {
            auto* sent = static_cast<std::size_t*>(data);
            *sent += chunk;
            if (*sent < kModelBytes / 2) return;
            // Out of the writer's own call, on the server's thread, before the connection goes.
            GSource* later = g_idle_source_new();
            g_source_set_callback(
                later,
                [](gpointer message) -> gboolean {
                    GIOStream* stream = soup_server_message_steal_connection(SOUP_SERVER_MESSAGE(message));
                    g_io_stream_close(stream, nullptr, nullptr);
                    g_object_unref(stream);
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(message), g_object_unref);
            g_source_attach(later, g_main_context_get_thread_default());
            g_source_unref(later);
        }),
        sent, [](gpointer data, GClosure*) { delete static_cast<std::size_t*>(data); }, GConnectFlags(0));
}

struct DownloadCase {
    const char* url_path;  // appended to the server's origin, or a whole address when it has "://"
    const char* file;
    const char* error;   // empty: the download succeeds
    const char* stored;  // the name it is stored under
};

class ModelDownload : public ::testing::Test {
protected:
    ModelDownload()
        : model_(model_bytes(kModelBytes, 7)),
          server_(temp_.path,
                  {
                      {"/m.bin", [this](SoupServerMessage* m) { serve_bytes(m, model_); }},
                      {"/hop.bin",
                       [](SoupServerMessage* m) { soup_server_message_set_redirect(m, SOUP_STATUS_FOUND, "/m.bin"); }},
                      {"/to-http.bin",
                       [](SoupServerMessage* m) {
                           const std::string plain = "http://localhost:" + std::to_string(port_of(m)) + "/m.bin";
                           soup_server_message_set_redirect(m, SOUP_STATUS_FOUND, plain.c_str());
                       }},
                      {"/loop.bin",
                       [](SoupServerMessage* m) {
                           soup_server_message_set_redirect(m, SOUP_STATUS_TEMPORARY_REDIRECT, "/loop.bin");
                       }},
                      // The same server under another name, and another server on this host.
                      {"/to-ip.bin",
                       [](SoupServerMessage* m) {
                           const std::string ip = "https://127.0.0.1:" + std::to_string(port_of(m)) + "/m.bin";
                           soup_server_message_set_redirect(m, SOUP_STATUS_FOUND, ip.c_str());
                       }},
                      {"/to-port.bin",
                       [this](SoupServerMessage* m) {
                           soup_server_message_set_redirect(m, SOUP_STATUS_TEMPORARY_REDIRECT,
                                                            other_.url("/m.bin").c_str());
                       }},
                      {"/chunked.bin",
                       [this](SoupServerMessage* m) {
                           soup_server_message_set_status(m, SOUP_STATUS_OK, nullptr);
                           soup_message_headers_set_encoding(soup_server_message_get_response_headers(m),
                                                             SOUP_ENCODING_CHUNKED);
                           SoupMessageBody* body = soup_server_message_get_response_body(m);
                           soup_message_body_append(body, SOUP_MEMORY_COPY, model_.data(), model_.size());
                           soup_message_body_complete(body);
                       }},
                      {"/cut.bin", [this](SoupServerMessage* m) { serve_cut_short(m, model_); }},
                      {"/held.bin", [this](SoupServerMessage* m) { hold_half(m); }},
                      {"/second.bin",
                       [this](SoupServerMessage* m) {
                           second_came_while_held_ = held_.load() != nullptr;
                           serve_bytes(m, second_);
                       }},
                  }) {}

    ~ModelDownload() override {
        if (SoupServerMessage* held = held_.exchange(nullptr)) g_object_unref(held);
    }

    // Sends the first half of the model and keeps the rest until release_held.
    void hold_half(SoupServerMessage* message) {
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        soup_message_headers_set_content_length(soup_server_message_get_response_headers(message), model_.size());
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, model_.data(),
                                 model_.size() / 2);
        held_ = SOUP_SERVER_MESSAGE(g_object_ref(message));
    }
    void release_held() {
        server_.run_on_server([this] {
            SoupServerMessage* message = held_.exchange(nullptr);
            const std::size_t half = model_.size() / 2;
            SoupMessageBody* body = soup_server_message_get_response_body(message);
            soup_message_body_append(body, SOUP_MEMORY_COPY, model_.data() + half, model_.size() - half);
            soup_message_body_complete(body);
            soup_server_message_unpause(message);
            g_object_unref(message);
        });
    }

    std::string address(const std::string& path) const {
        return path.find("://") != std::string::npos ? path : server_.url(path);
    }
    shell::Result<fs::path> download(const std::string& path, const std::string& file,
                                     const std::string& allowed_host = "localhost") {
        return download_model_file(models_, address(path), file, DownloadSettings{allowed_host, server_.trust()});
    }
    shell::Result<fs::path> download(const std::string& path, const std::string& file, DownloadSettings settings) {
        settings.tls_database = server_.trust();
        return download_model_file(models_, address(path), file, settings);
    }

    testkit::TempDir temp_;
    testkit::TempDir other_temp_;
    HttpsServer other_{other_temp_.path, {{"/m.bin", [this](SoupServerMessage* m) { serve_bytes(m, model_); }}}};
    const fs::path models_ = temp_.path / "models";
    std::string model_;
    const std::string second_ = model_bytes(kModelBytes, 13);
    std::atomic<SoupServerMessage*> held_{nullptr};
    std::atomic<bool> second_came_while_held_{false};
    HttpsServer server_;
};

}  // namespace

TEST_F(ModelDownload, RefusalsComeBeforeAnyRequest) {
    const int port = std::stoi(server_.url("").substr(server_.url("").rfind(':') + 1));
    const std::string other = "https://other.example:" + std::to_string(port) + "/m.bin";
    const DownloadCase cases[] = {
        {"not a url", "m.bin", "invalid URL", ""},
        {"http://localhost/m.bin", "m.bin", "model download must use https", ""},
        {"ftp://localhost/m.bin", "m.bin", "model download must use https", ""},
        {"https://example.com/m.bin", "m.bin", "model download host not allowed", ""},
        {"https://localhost.example/m.bin", "m.bin", "model download host not allowed", ""},
        // The name before "@" is user information; the host contacted is the one after it.
        {"https://localhost@other.example/m.bin", "m.bin", "model download host not allowed", ""},
        {"https://localhost:secret@other.example/m.bin", "m.bin", "model download host not allowed", ""},
        {other.c_str(), "m.bin", "model download host not allowed", ""},
        {"/m.bin", "..", "invalid file name", ""},
        {"/m.bin", "", "invalid file name", ""},
        {"/m.bin", "dir/..", "invalid file name", ""},
        {"/m.bin", "/", "invalid file name", ""},
    };
    for (const auto& c : cases) {
        auto stored = download(c.url_path, c.file);
        ASSERT_FALSE(stored.ok()) << c.url_path << " " << c.file;
        EXPECT_EQ(stored.error().message, c.error) << c.url_path << " " << c.file;
    }
    EXPECT_TRUE(server_.requests().empty());
    // The folder is made before the file name is looked at; nothing is in it.
    EXPECT_TRUE(fs::is_empty(models_));
}

TEST_F(ModelDownload, AnExistingTargetIsAnsweredWithoutARequest) {
    fs::create_directories(models_);
    std::ofstream(models_ / "m.bin") << "already here";
    auto stored = download("/m.bin", "elsewhere/m.bin");
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_EQ(*stored, models_ / "m.bin");
    EXPECT_EQ(read_file(models_ / "m.bin"), "already here");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ModelDownload, AWholeBodyArrivesUnderItsNameAndTheTemporaryFileIsGone) {
    const DownloadCase cases[] = {
        {"/m.bin", "dir/m.bin", "", "m.bin"},
        {"/m.bin", "plain.bin", "", "plain.bin"},
        {"/m.bin", "/abs/olute/deep.bin", "", "deep.bin"},
        {"/m.bin", "dir\\back.bin", "", "back.bin"},
        {"/hop.bin", "hopped.bin", "", "hopped.bin"},
        {"/m.bin", "model", "", "model"},
        // Its temporary name would be its own.
        {"/m.bin", "kept.part", "", "kept.part"},
    };
    for (const auto& c : cases) {
        auto stored = download(c.url_path, c.file);
        ASSERT_TRUE(stored.ok()) << c.file << ": " << stored.error().message;
        EXPECT_EQ(*stored, models_ / c.stored);
        EXPECT_TRUE(read_file(*stored) == model_) << c.file << ": " << fs::file_size(*stored) << " bytes";
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(models_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"back.bin", "deep.bin", "hopped.bin", "kept.part", "m.bin", "model",
                                               "plain.bin"}));
}

TEST_F(ModelDownload, FailuresLeaveNoTarget) {
    const DownloadCase cases[] = {
        {"/missing.bin", "missing.bin", "download failed: HTTP 404 Not Found", ""},
        {"/to-http.bin", "to-http.bin", "model download must use https", ""},
        {"/loop.bin", "loop.bin", "download failed: too many redirects", ""},
    };
    for (const auto& c : cases) {
        auto stored = download(c.url_path, c.file);
        ASSERT_FALSE(stored.ok()) << c.url_path;
        EXPECT_EQ(stored.error().message, c.error) << c.url_path;
        EXPECT_FALSE(fs::exists(models_ / c.file)) << c.url_path;
    }
    // Nothing was written for any of them, not even a temporary file.
    EXPECT_TRUE(fs::is_empty(models_));
    // The first address and ten redirects of the loop; the plain address was never contacted.
    const auto requests = server_.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/loop.bin"), 11);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/m.bin"), 0);
}

TEST_F(ModelDownload, ABodyCutShortLeavesNoTarget) {
    auto stored = download("/cut.bin", "cut.bin");
    ASSERT_FALSE(stored.ok());
    EXPECT_FALSE(stored.error().message.empty());
    EXPECT_FALSE(fs::exists(models_ / "cut.bin"));
    // A later download of the name starts over and completes.
    auto again = download("/m.bin", "cut.bin");
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_TRUE(read_file(*again) == model_);
    EXPECT_FALSE(fs::exists(models_ / "cut.part"));
}

TEST_F(ModelDownload, TheSystemTrustRefusesTheTestCertificate) {
    auto stored = download_model_file(models_, server_.url("/m.bin"), "m.bin", DownloadSettings{"localhost", nullptr});
    ASSERT_FALSE(stored.ok());
    EXPECT_FALSE(fs::exists(models_ / "m.bin"));
    EXPECT_FALSE(fs::exists(models_ / "m.part"));
}

// model.bin and model are both written through model.part: the second download waits for the
// first instead of writing into the same file.
TEST_F(ModelDownload, DownloadsSharingATemporaryFileRunOneAfterTheOther) {
    auto first = std::async(std::launch::async, [this] { return download("/held.bin", "held.bin"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    while ((!held_.load() || fs::file_size(models_ / "held.part", ec) == 0 || ec) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(models_ / "held.part")) << "the first download never began writing";

    auto second = std::async(std::launch::async, [this] { return download("/second.bin", "held"); });
    // Long enough for a second download that does not wait to reach the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    release_held();

    auto first_stored = first.get();
    auto second_stored = second.get();
    ASSERT_TRUE(first_stored.ok()) << first_stored.error().message;
    ASSERT_TRUE(second_stored.ok()) << second_stored.error().message;
    EXPECT_FALSE(second_came_while_held_.load());
    EXPECT_TRUE(read_file(models_ / "held.bin") == model_);
    EXPECT_TRUE(read_file(models_ / "held") == second_);
    EXPECT_FALSE(fs::exists(models_ / "held.part"));
    EXPECT_EQ(server_.requests(), (std::vector<std::string>{"/held.bin", "/second.bin"}));
}

// Every redirect stays on the allowed host and the first address's port; the next hop is never
// contacted.
TEST_F(ModelDownload, ARedirectToAnotherHostOrPortIsRefused) {
    const std::string port = server_.url("").substr(server_.url("").rfind(':') + 1);
    const std::string other_port = other_.url("").substr(other_.url("").rfind(':') + 1);
    const DownloadCase cases[] = {
        {"/to-ip.bin", "to-ip.bin", "", ""},
        {"/to-port.bin", "to-port.bin", "", ""},
    };
    const std::string errors[] = {
        "model download host not allowed: a redirect leads to 127.0.0.1:" + port,
        "model download host not allowed: a redirect leads to localhost:" + other_port,
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto stored = download(cases[i].url_path, cases[i].file);
        ASSERT_FALSE(stored.ok()) << cases[i].url_path;
        EXPECT_EQ(stored.error().message, errors[i]);
    }
    EXPECT_TRUE(fs::is_empty(models_));
    EXPECT_EQ(server_.requests(), (std::vector<std::string>{"/to-ip.bin", "/to-port.bin"}));
    EXPECT_TRUE(other_.requests().empty());
}

// A link standing at the temporary name is taken away, never written through: neither the file
// it names nor the place a dangling one names gets a byte.
TEST_F(ModelDownload, ALinkPlantedAtTheTemporaryNameIsNotFollowed) {
    fs::create_directories(models_);
    std::ofstream(temp_.path / "outside.txt") << "outside";
    for (const char* target : {"../outside.txt", "../made-through-the-link"}) {
        fs::remove(models_ / "m.bin");
        fs::create_symlink(target, models_ / "m.part");
        auto stored = download("/m.bin", "m.bin");
        ASSERT_TRUE(stored.ok()) << target << ": " << stored.error().message;
        EXPECT_FALSE(fs::is_symlink(models_ / "m.bin")) << target;
        EXPECT_TRUE(read_file(models_ / "m.bin") == model_) << target;
        EXPECT_FALSE(fs::exists(fs::symlink_status(models_ / "m.part"))) << target;
        EXPECT_EQ(read_file(temp_.path / "outside.txt"), "outside") << target;
        EXPECT_FALSE(fs::exists(temp_.path / "made-through-the-link")) << target;
    }
}

TEST_F(ModelDownload, ABodyAboveTheSizeIsRefusedAndNothingOfItStays) {
    struct Case {
        const char* url_path;
        std::uint64_t max_bytes;
        bool stored;
    };
    const Case cases[] = {
        {"/m.bin", kModelBytes - 1, false},        // refused by its announced length
        {"/chunked.bin", kModelBytes - 1, false},  // no length announced: refused as it arrives
        {"/m.bin", kModelBytes, true},
        {"/chunked.bin", kModelBytes, true},
    };
    for (const auto& c : cases) {
        DownloadSettings settings{"localhost"};
        settings.max_bytes = c.max_bytes;
        auto stored = download(c.url_path, "sized.bin", settings);
        if (c.stored) {
            ASSERT_TRUE(stored.ok()) << c.url_path << ": " << stored.error().message;
            EXPECT_TRUE(read_file(*stored) == model_);
            fs::remove(*stored);
        } else {
            ASSERT_FALSE(stored.ok()) << c.url_path;
            EXPECT_EQ(stored.error().message,
                      "download failed: the file is larger than " + std::to_string(c.max_bytes) + " bytes");
        }
        EXPECT_TRUE(fs::is_empty(models_)) << c.url_path;
    }
}

// A server that takes the connection and says nothing, and one that stops in the middle of the
// body: each download ends at the time limit, with no target.
TEST_F(ModelDownload, ASilentServerEndsTheDownloadAtTheTimeLimit) {
    HungServer hung;
    DownloadSettings settings{"127.0.0.1", nullptr, voice::kMaxModelBytes, 1};
    auto silent = download_model_file(models_, "https://127.0.0.1:" + std::to_string(hung.port()) + "/m.bin",
                                      "silent.bin", settings);
    ASSERT_FALSE(silent.ok());
    EXPECT_EQ(silent.error().message, "download failed: the server sent nothing for 1 s");
    EXPECT_EQ(hung.connections(), 1u);

    DownloadSettings idle{"localhost"};
    idle.timeout_seconds = 1;
    auto stalled = download("/held.bin", "held.bin", idle);
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().message, "download failed: the server sent nothing for 1 s");
    EXPECT_FALSE(fs::exists(models_ / "held.bin"));
}

// Downloads running at once are bounded; one more is refused before any traffic.
TEST_F(ModelDownload, DownloadsBeyondTheRunningBoundAreRefusedAtOnce) {
    HungServer hung;
    DownloadSettings settings{"127.0.0.1", nullptr, voice::kMaxModelBytes, 600};
    const std::string url = "https://127.0.0.1:" + std::to_string(hung.port()) + "/m.bin";
    std::vector<std::future<shell::Result<fs::path>>> running;
    for (std::size_t i = 0; i < voice::kMaxRunningDownloads; ++i)
        running.push_back(std::async(std::launch::async, [&, i] {
            return download_model_file(models_, url, "m" + std::to_string(i) + ".bin", settings);
        }));
    ASSERT_EQ(hung.wait_for_connections(voice::kMaxRunningDownloads, std::chrono::seconds(60)),
              voice::kMaxRunningDownloads);
    auto refused = download_model_file(models_, url, "one-more.bin", settings);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "download failed: 4 model downloads are running already; nothing was downloaded");
    EXPECT_EQ(hung.connections(), voice::kMaxRunningDownloads);
    hung.release();
    for (auto& download : running) EXPECT_FALSE(download.get().ok());
    // The bound is of downloads running: with those ended, the next one runs.
    auto after = download("/m.bin", "after.bin");
    EXPECT_TRUE(after.ok()) << after.error().message;
}
