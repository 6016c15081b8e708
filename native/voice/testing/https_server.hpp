#pragma once
// A local HTTPS server for one test, on its own thread and main context, with a certificate for
// "localhost" made at start by openssl. Each request's path is logged before its route answers.

#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/soup_server_thread.hpp"
#include "run_shell.hpp"

#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvel::voice::testing {

class HttpsServer {
public:
    using Route = std::function<void(SoupServerMessage*)>;

    // `folder` keeps the certificate and its key.
    HttpsServer(const std::filesystem::path& folder, std::map<std::string, Route> routes)
        : routes_(std::move(routes)), certificate_file_(folder / "cert.pem") {
        const auto key_file = folder / "key.pem";
        run_shell(
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
            " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
            key_file.string() + "' -out '" + certificate_file_.string() + "' 2>&1");
        GError* error = nullptr;
        certificate_.reset(g_tls_certificate_new_from_files(certificate_file_.c_str(), key_file.c_str(), &error));
        if (!certificate_) throw std::runtime_error(std::string("certificate: ") + error->message);
        trust_.reset(g_tls_file_database_new(certificate_file_.c_str(), &error));
        if (!trust_) throw std::runtime_error(std::string("trust: ") + error->message);

        server_ = std::make_unique<testkit::SoupServerThread>(
            [this] {
                return shell::GObjectPtr<SoupServer>(
                    SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate_.get(), nullptr)));
            },
            [](SoupServer* server, GError** error) {
                return soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_HTTPS, error);
            },
            [this](SoupServerMessage* message, const char* path) { answer(message, path); });
        origin_ = "https://localhost:" + std::to_string(server_->port());
    }

    ~HttpsServer() {
        server_.reset();
        end_idle_pool_threads();
    }
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::string url(const std::string& path) const { return origin_ + path; }
    // Trusts this server's certificate alone.
    GTlsDatabase* trust() const { return trust_.get(); }

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Runs `job` on the server's thread, between its requests. The job travels through a queue
    // of ours, not through GLib, whose hand-over the thread sanitizer cannot see.
    void run_on_server(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        g_main_context_invoke(
            server_->context(),
            [](gpointer self) -> gboolean {
                static_cast<HttpsServer*>(self)->run_jobs();
                return G_SOURCE_REMOVE;
            },
            this);
    }

private:
    // The server's TLS handshakes run on GLib's shared thread pool, whose idle threads live on
    // until the process ends; LeakSanitizer's scan at the end fails on them ("Tracer caught
    // signal 11"). They are let go, and waited for, while the test still runs.
    static void end_idle_pool_threads() {
        g_thread_pool_set_max_unused_threads(0);
        g_thread_pool_stop_unused_threads();
        for (int attempt = 0; attempt < 500 && pool_threads() > 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    static int pool_threads() {
        int count = 0;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name.starts_with("pool") && name != "pool-spawner") ++count;
        }
        return count;
    }

    void run_jobs() {
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(jobs_);
        }
        for (auto& job : jobs) job();
    }

    void answer(SoupServerMessage* message, const char* path) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(path);
        }
        const auto route = routes_.find(path);
        if (route == routes_.end()) soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        else route->second(message);
    }

    const std::map<std::string, Route> routes_;
    std::filesystem::path certificate_file_;
    shell::GObjectPtr<GTlsCertificate> certificate_;
    shell::GObjectPtr<GTlsDatabase> trust_;
    std::string origin_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::function<void()>> jobs_;
    // Last, so that it starts after and stops before what its answers use.
    std::unique_ptr<testkit::SoupServerThread> server_;
};

}  // namespace korvel::voice::testing
