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
    descriptions_.erase(id);
    auto node = sessions_.extract(id);
    return node ? std::move(node.mapped()) : nullptr;
}

void PtySessionTable::describe(std::uint32_t id, std::string description) {
    std::unique_lock lock(mutex_);
    if (sessions_.contains(id)) descriptions_[id] = std::move(description);
}

std::vector<PtySessionTable::Taken> PtySessionTable::take_all() {
    std::map<std::uint32_t, std::shared_ptr<PtySession>> sessions;
    std::map<std::uint32_t, std::string> descriptions;
    {
        std::unique_lock lock(mutex_);
        sessions.swap(sessions_);
        descriptions.swap(descriptions_);
    }
    std::vector<Taken> taken;
    for (auto& [id, session] : sessions) {
        auto description = descriptions.find(id);
        taken.push_back(Taken{id, std::move(session), description == descriptions.end() ? std::string{} : std::move(description->second)});
    }
    return taken;
}

std::size_t PtySessionTable::size() const {
    std::shared_lock lock(mutex_);
    return sessions_.size();
}

}  // namespace korvel::terminal
