/*
 * Keeps sessions by id and hands out shared ownership, so a session one caller has found stays
 * alive after another removes it. The destructor empties the table first and ends the sessions
 * afterwards, without holding the lock.
 */
#include "pty_session_table.hpp"

#include <mutex>

namespace korvel::terminal {

PtySessionTable::~PtySessionTable() {
    for (auto& taken : take_all()) taken.session->end();
}

void PtySessionTable::insert(std::uint32_t id, std::shared_ptr<PtySession> session, std::string description) {
    std::unique_lock lock(mutex_);
    // An id already present gets the new entry in place of its old one.
    sessions_.insert_or_assign(id, Entry{std::move(session), std::move(description)});
}

std::shared_ptr<PtySession> PtySessionTable::find(std::uint32_t id) const {
    std::shared_lock lock(mutex_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second.session;
}

std::shared_ptr<PtySession> PtySessionTable::remove(std::uint32_t id) {
    std::unique_lock lock(mutex_);
    // An unknown id yields an empty node and so null; of two callers removing the same id, only
    // one gets the session.
    auto node = sessions_.extract(id);
    return node ? std::move(node.mapped().session) : nullptr;
}

std::vector<PtySessionTable::Taken> PtySessionTable::take_all() {
    std::map<std::uint32_t, Entry> sessions;
    {
        std::unique_lock lock(mutex_);
        sessions.swap(sessions_);
    }
    std::vector<Taken> taken;
    for (auto& [id, entry] : sessions)
        taken.push_back(Taken{id, std::move(entry.session), std::move(entry.description)});
    return taken;
}

std::size_t PtySessionTable::size() const {
    std::shared_lock lock(mutex_);
    return sessions_.size();
}

}  // namespace korvel::terminal
