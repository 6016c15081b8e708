/*
 * Serves later starts from a GLib main context, without threads. The listener's source accepts
 * connections, and admit() checks and reads each one at once; a peer whose message is incomplete
 * waits in peers_ with two sources, one for new data and one for its deadline. Whichever of the
 * two ends the wait goes through drop(), which destroys the peer and closes its connection. No
 * lock guards this state, so the server must be created and destroyed where the context's
 * callbacks cannot run at the same time.
 */
#include "handover_server.hpp"

#include "korvel/shell/system_error.hpp"

#include <glib-unix.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace korvel::single_instance {

namespace {

void log_line(const std::string& line) { std::fprintf(stderr, "[single-instance] %s\n", line.c_str()); }

}  // namespace

// Members are destroyed in reverse order, so both sources are gone before the descriptor they
// watch is closed.
struct HandoverServer::Peer {
    HandoverServer* server = nullptr;
    std::uint64_t id = 0;
    shell::UniqueFd connection;
    std::string message;
    SourcePtr readable;
    SourcePtr deadline;
};

void HandoverServer::SourceDeleter::operator()(GSource* source) const {
    // Safe from inside the source's own callback: GLib stops dispatching it.
    g_source_destroy(source);
    // Gives back the reference from the source's creation; g_source_destroy() made the context
    // drop its own.
    g_source_unref(source);
}

HandoverServer::HandoverServer(Listener listener, OnHandover on_handover, GMainContext* context,
                               std::chrono::milliseconds peer_deadline)
    : listener_(std::move(listener)),
      on_handover_(std::move(on_handover)),
      context_(context ? context : g_main_context_get_thread_default()),
      peer_deadline_(peer_deadline) {
    listen_source_.reset(g_unix_fd_source_new(listener_.fd(), G_IO_IN));
    g_source_set_callback(listen_source_.get(), G_SOURCE_FUNC(&HandoverServer::on_listener), this, nullptr);
    // A context that is still null here means GLib's default one.
    g_source_attach(listen_source_.get(), context_);
}

// The peers' sources go before the listener's; none of them runs again.
HandoverServer::~HandoverServer() {
    peers_.clear();
    listen_source_.reset();
}

gboolean HandoverServer::on_listener(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<HandoverServer*>(data);
    for (;;) {
        int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (accepted < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                log_line(std::string("accept failed: ") + shell::system_error_text(errno));
            break;
        }
        self->admit(shell::UniqueFd(accepted));
    }
    return G_SOURCE_CONTINUE;
}

void HandoverServer::admit(shell::UniqueFd connection) {
    // Counted before the check, so refused peers count too. The ids only rise, which keeps peers_
    // in order of arrival.
    ++accepted_;
    if (auto checked = check_peer(connection.get()); !checked) {
        log_line(checked.error().message);
        return;
    }
    auto peer = std::make_unique<Peer>();
    peer->server = this;
    peer->id = accepted_;
    peer->connection = std::move(connection);
    // A start sends its message as soon as it connects; most arrive whole at once.
    if (read_from(*peer)) return;

    if (peers_.size() >= kMaxWaitingPeers) {
        if (!crowded_) log_line("too many later starts at once; the ones that waited longest are dropped");
        crowded_ = true;
        // When peer 33 has to wait while 1 to 32 are waiting, peer 1 goes and its connection
        // closes without a confirmation.
        peers_.erase(peers_.begin());
    }
    // The Peer stays at this address when its unique_ptr moves into the map, so the callbacks can
    // keep the plain pointer.
    Peer* raw = peer.get();
    peer->readable.reset(
        g_unix_fd_source_new(peer->connection.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR)));
    g_source_set_callback(peer->readable.get(), G_SOURCE_FUNC(&HandoverServer::on_peer_readable), raw, nullptr);
    g_source_attach(peer->readable.get(), context_);
    // One deadline for the whole message; data that arrives later does not renew it.
    peer->deadline.reset(g_timeout_source_new(static_cast<guint>(peer_deadline_.count())));
    g_source_set_callback(peer->deadline.get(), &HandoverServer::on_peer_deadline, raw, nullptr);
    g_source_attach(peer->deadline.get(), context_);
    peers_.emplace(peer->id, std::move(peer));
}

gboolean HandoverServer::on_peer_readable(gint, GIOCondition, gpointer data) {
    auto* peer = static_cast<Peer*>(data);
    HandoverServer* self = peer->server;
    if (self->read_from(*peer)) self->drop(peer->id);  // `peer` is gone after this
    return G_SOURCE_CONTINUE;
}

gboolean HandoverServer::on_peer_deadline(gpointer data) {
    auto* peer = static_cast<Peer*>(data);
    log_line("a later start did not finish its hand-over in time");
    peer->server->drop(peer->id);
    return G_SOURCE_REMOVE;
}

bool HandoverServer::read_from(Peer& peer) {
    auto progress = read_available(peer.connection.get(), peer.message);
    if (!progress) {
        log_line(progress.error().message);
        return true;
    }
    if (*progress == ReadProgress::More) return false;
    auto handover = decode(peer.message);
    if (!handover) {
        log_line(handover.error().message);
        return true;
    }
    // The callback runs before the confirmation, so the sender is told only once the hand-over has
    // been passed on.
    if (on_handover_) on_handover_(std::move(handover).value());
    confirm(peer.connection.get());
    return true;
}

void HandoverServer::drop(std::uint64_t id) {
    peers_.erase(id);
    if (peers_.empty()) crowded_ = false;
}

}  // namespace korvel::single_instance
