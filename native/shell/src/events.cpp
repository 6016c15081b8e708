/*
 * Passes named events to the page and keeps those that nobody hears yet. emit turns the payload
 * into JSON text and delivers it once, however many listeners the name has. Without a listener the
 * text waits in held_, until the first listen for that name replays the queue, oldest first.
 */
#include "korvel/shell/events.hpp"

namespace korvel::shell {

void EventHub::listen(const std::string& event, std::uint64_t handler) {
    listeners_[event].insert(handler);
    auto held = held_.find(event);
    if (held == held_.end()) return;
    // The queue leaves the map before delivery, so a callback that emits or listens again cannot
    // disturb this loop.
    auto payloads = std::move(held->second);
    held_.erase(held);
    if (!deliver_) return;
    for (const auto& payload : payloads) deliver_(event, payload);
}

void EventHub::unlisten(const std::string& event, std::uint64_t handler) {
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    it->second.erase(handler);
    if (it->second.empty()) listeners_.erase(it);
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload) {
    std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto it = listeners_.find(event);
    if (it != listeners_.end() && !it->second.empty()) {
        if (deliver_) deliver_(event, text);
        return;
    }
    auto held = held_.find(event);
    if (held == held_.end()) {
        if (held_.size() >= kHeldEvents) return;
        held = held_.emplace(event, std::deque<std::string>{}).first;
    }
    if (held->second.size() >= kHeldPerEvent) held->second.pop_front();
    held->second.push_back(std::move(text));
}

std::size_t EventHub::held(const std::string& event) const {
    auto it = held_.find(event);
    return it == held_.end() ? 0 : it->second.size();
}

}  // namespace korvel::shell
