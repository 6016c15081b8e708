/*
 * Asks the desktop's file manager over the session bus to show items, and opens their folders one
 * by one when the bus or the call fails. One heap-allocated Job carries the request and the
 * callback through the asynchronous steps. Each step releases it into the next callback's data,
 * and that callback takes it back into a unique_ptr, so it has one owner at a time. Every path
 * ends in finish(), which reports the outcome and frees the job.
 */
#include "file_manager.hpp"

#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/main_thread.hpp"
#include "korvel/shell/system_handler.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <memory>

namespace korvel::opener {

using shell::GErrorPtr;
using shell::GObjectPtr;
using shell::Result;

namespace {

constexpr const char* kBusName = "org.freedesktop.FileManager1";
constexpr const char* kObjectPath = "/org/freedesktop/FileManager1";
constexpr const char* kInterface = "org.freedesktop.FileManager1";
// A file manager started on demand by the bus may take a few seconds to answer.
constexpr int kShowItemsTimeoutMs = 10000;

// next_folder is the index of the folder to open next and is used only on the fallback path.
struct Job {
    RevealRequest request;
    std::function<void(Result<void>)> done;
    std::size_t next_folder = 0;
};

void finish(std::unique_ptr<Job> job, Result<void> outcome) {
    if (job->done) job->done(std::move(outcome));
}

// Opens the folders one after the other; the first that cannot be opened ends it.
void open_next_folder(std::unique_ptr<Job> job) {
    if (job->next_folder >= job->request.folder_uris.size()) {
        finish(std::move(job), {});
        return;
    }
    // The address is copied out and the index advanced before the job is released. With two
    // folders the index goes 0, 1, 2, and at 2 the job finishes with success; an empty list
    // succeeds at once.
    const std::string uri = job->request.folder_uris[job->next_folder++];
    // A std::function must be copyable, so the lambda cannot hold the unique_ptr and carries a raw
    // pointer. The job is freed only when the callback runs, and it must run exactly once.
    Job* raw = job.release();
    shell::launch_default_handler(uri, [raw](Result<void> opened) {
        std::unique_ptr<Job> owned(raw);
        if (!opened) {
            finish(std::move(owned), opened.error());
            return;
        }
        open_next_folder(std::move(owned));
    });
}

// `why` may point into an error the caller owns, so it is printed here and not kept for later
// steps.
void fall_back(std::unique_ptr<Job> job, const char* why) {
    std::fprintf(stderr, "[opener] no file manager showed the items (%s); opening their folders instead\n", why);
    open_next_folder(std::move(job));
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    GErrorPtr owned(error);
    // A time-out, a missing file manager and an error it returns all arrive here as a null reply.
    if (!reply) {
        fall_back(std::move(job), owned ? owned->message : "no answer");
        return;
    }
    g_variant_unref(reply);
    finish(std::move(job), {});
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &error));
    GErrorPtr owned(error);
    if (!bus) {
        fall_back(std::move(job), owned ? owned->message : "no session bus");
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    // The array type is given to the builder up front, so even an empty list of items makes a
    // valid argument.
    for (const auto& uri : job->request.item_uris) g_variant_builder_add(&uris, "s", uri.c_str());
    // The second argument is a start-up notification id; there is none to hand on.
    g_dbus_connection_call(bus.get(), kBusName, kObjectPath, kInterface, "ShowItems", g_variant_new("(ass)", &uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, on_shown, job.release());
}

}  // namespace

// The outcome is that of whichever way was used last: success after a fallback means that the
// folders were opened, not that the items were selected.
void reveal_in_file_manager(RevealRequest request, std::function<void(Result<void>)> done) {
    shell::main_thread::check("showing files in the file manager");
    auto job = std::make_unique<Job>(Job{std::move(request), std::move(done), 0});
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, job.release());
}

}  // namespace korvel::opener
