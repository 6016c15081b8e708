#pragma once
// The running copy's side of the hand-over, driven by a GLib main context: it accepts later
// starts on the listener, reads each one's message as it arrives over a non-blocking socket,
// and hands every complete message to its callback on the context's thread. No peer gets a
// thread, and none can hold up another: each has a short deadline to send its message whole,
// and only a bounded number wait at once (the longest-waiting goes first when more come).

#include "handover.hpp"

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace korvel::single_instance {

inline constexpr std::chrono::milliseconds kPeerDeadline{2000};
inline constexpr std::size_t kMaxWaitingPeers = 32;

class HandoverServer {
public:
    using OnHandover = std::function<void(Handover handover)>;

    // Attaches to `context` (the thread-default one when null); `on_handover` runs there.
    HandoverServer(Listener listener, OnHandover on_handover, GMainContext* context = nullptr,
                   std::chrono::milliseconds peer_deadline = kPeerDeadline);
    ~HandoverServer();
    HandoverServer(const HandoverServer&) = delete;
    HandoverServer& operator=(const HandoverServer&) = delete;

    // Peers accepted and still sending.
    std::size_t waiting() const { return peers_.size(); }
    // Every peer accepted so far.
    std::uint64_t accepted() const { return accepted_; }

private:
    struct Peer;
    struct SourceDeleter {
        void operator()(GSource* source) const;
    };
    using SourcePtr = std::unique_ptr<GSource, SourceDeleter>;

    static gboolean on_listener(gint fd, GIOCondition, gpointer self);
    static gboolean on_peer_readable(gint fd, GIOCondition, gpointer peer);
    static gboolean on_peer_deadline(gpointer peer);

    void admit(shell::UniqueFd connection);
    // Reads what the peer has sent; true when the peer is finished with (answered or refused).
    bool read_from(Peer& peer);
    void drop(std::uint64_t id);

    Listener listener_;
    OnHandover on_handover_;
    GMainContext* context_;
    std::chrono::milliseconds peer_deadline_;
    SourcePtr listen_source_;
    // By arrival, so the first entry is the one that has waited longest.
    std::map<std::uint64_t, std::unique_ptr<Peer>> peers_;
    std::uint64_t accepted_ = 0;
    bool crowded_ = false;  // logged once until the crowd has gone
};

}  // namespace korvel::single_instance
