#pragma once
// A libsoup server for one test, served on a thread and main context of its own so that the
// code under test can block on it from the test's thread. The owner makes the server, says how
// it listens and answers each request; the thread ends, and the server with it, on destruction.

#include "korvel/shell/gobject_ptr.hpp"

#include <libsoup/soup.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace korvel::testkit {

class SoupServerThread {
public:
    using Make = std::function<shell::GObjectPtr<SoupServer>()>;
    using Listen = std::function<bool(SoupServer*, GError**)>;
    using Answer = std::function<void(SoupServerMessage*, const char* path)>;

    // Returns once the server listens; throws what listening failed with.
    SoupServerThread(Make make, Listen listen, Answer answer)
        : answer_(std::move(answer)), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
        std::promise<int> started;
        auto port = started.get_future();
        thread_ = std::thread([this, &started, &make, &listen] { serve(started, make, listen); });
        try {
            port_ = port.get();
        } catch (...) {
            thread_.join();
            release();
            throw;
        }
    }

    ~SoupServerThread() {
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        release();
    }
    SoupServerThread(const SoupServerThread&) = delete;
    SoupServerThread& operator=(const SoupServerThread&) = delete;

    int port() const { return port_; }
    GMainContext* context() const { return context_; }

private:
    void serve(std::promise<int>& started, const Make& make, const Listen& listen) {
        g_main_context_push_thread_default(context_);
        {
            shell::GObjectPtr<SoupServer> server = make();
            soup_server_add_handler(
                server.get(), nullptr,
                [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
                    static_cast<SoupServerThread*>(self)->answer_(message, path);
                },
                this, nullptr);
            GError* error = nullptr;
            if (!listen(server.get(), &error)) {
                started.set_exception(std::make_exception_ptr(
                    std::runtime_error(error ? error->message : "the test server could not listen")));
                if (error) g_error_free(error);
                g_main_context_pop_thread_default(context_);
                return;
            }
            GSList* uris = soup_server_get_uris(server.get());
            started.set_value(g_uri_get_port(static_cast<GUri*>(uris->data)));
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            g_main_loop_run(loop_);
            soup_server_disconnect(server.get());
        }
        // What the disconnect left to finish.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    }

    void release() {
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    Answer answer_;
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace korvel::testkit
