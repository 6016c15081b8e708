#pragma once
// The live terminal sessions by id, managed state of the "pty" plugin.

#include "pty_session.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace korvel::terminal {

// Lookups share the lock, spawn and kill take it alone; every method releases it before it
// returns, so no session lock is ever taken while the table is locked.
class PtySessionTable {
public:
    PtySessionTable() = default;
    PtySessionTable(const PtySessionTable&) = delete;
    PtySessionTable& operator=(const PtySessionTable&) = delete;
    // Ends every session still open, so no read or exit wait is left blocking a worker.
    ~PtySessionTable();

    // The next id; only a spawn whose program started takes one.
    std::uint32_t take_id() { return next_id_.fetch_add(1); }
    // `description` says what the session runs in a few words ("/bin/bash in /home/me/app"),
    // for the note that names the shells ended with a page.
    void insert(std::uint32_t id, std::shared_ptr<PtySession> session, std::string description = {});
    std::shared_ptr<PtySession> find(std::uint32_t id) const;
    std::shared_ptr<PtySession> remove(std::uint32_t id);
    std::size_t size() const;

    struct Taken {
        std::uint32_t id;
        std::shared_ptr<PtySession> session;
        std::string description;
    };
    // Empties the table and hands every session over, in id order.
    std::vector<Taken> take_all();

private:
    struct Entry {
        std::shared_ptr<PtySession> session;
        std::string description;
    };
    mutable std::shared_mutex mutex_;
    std::map<std::uint32_t, Entry> sessions_;
    std::atomic<std::uint32_t> next_id_{0};
};

}  // namespace korvel::terminal
