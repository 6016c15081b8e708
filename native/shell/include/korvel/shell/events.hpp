#pragma once
// Events from the host to the page. An event that nobody listens to yet is held until its
// first listener arrives, so what the host announces during start-up is not lost while the
// page is still loading.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace korvel::shell {

class EventHub {
public:
    // Hands an event to the page: the name and the payload as JSON text.
    using Deliver = std::function<void(const std::string& event, const std::string& payload_json)>;

    void set_deliver(Deliver deliver) { deliver_ = std::move(deliver); }

    // All of these run on the main thread.
    void listen(const std::string& event, std::uint64_t handler);
    void unlisten(const std::string& event, std::uint64_t handler);
    void emit(const std::string& event, const nlohmann::json& payload);
    // The page went away: its listeners with it.
    void forget_listeners() { listeners_.clear(); }

    bool has_listeners(const std::string& event) const { return listeners_.contains(event); }
    std::size_t held(const std::string& event) const;

    static constexpr std::size_t kHeldPerEvent = 32;
    static constexpr std::size_t kHeldEvents = 64;

private:
    Deliver deliver_;
    std::map<std::string, std::set<std::uint64_t>> listeners_;
    std::map<std::string, std::deque<std::string>> held_;
};

}  // namespace korvel::shell
