#include "pty_session_table.hpp"

#include <mutex>

namespace korvel::terminal {

PtySessionTable::~PtySessionTable() {
    std::map<std::uint32_t, std::shared_ptr<PtySession>> sessions;
    {
        std::unique_lock lock(mutex_);
        sessions.swap(sessions_);
    }
    for (auto& [id, session] : sessions) session->end();
}

void PtySessionTable::insert(std::uint32_t id, std::shared_ptr<PtySession> session) {
    std::unique_lock lock(mutex_);
    sessions_.insert_or_assign(id, std::move(session));
}

std::shared_ptr<PtySession> PtySessionTable::find(std::uint32_t id) const {
    std::shared_lock lock(mutex_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
}

std::shared_ptr<PtySession> PtySessionTable::remove(std::uint32_t id) {
    std::unique_lock lock(mutex_);
    auto node = sessions_.extract(id);
    return node ? std::move(node.mapped()) : nullptr;
}

std::size_t PtySessionTable::size() const {
    std::shared_lock lock(mutex_);
    return sessions_.size();
}

}  // namespace korvel::terminal
