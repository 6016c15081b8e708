#pragma once
// What the hand-over tests share.

#include "handover.hpp"

#include <stdexcept>
#include <utility>
#include <variant>

namespace korvel::single_instance::testing {

// Takes the lock of `endpoint`, which the test expects to be free.
inline Listener claim_listener(const Endpoint& endpoint) {
    auto claimed = claim(endpoint);
    if (!claimed) throw std::runtime_error(claimed.error().message);
    auto* listener = std::get_if<Listener>(&*claimed);
    if (!listener) throw std::runtime_error("expected to hold the lock");
    return std::move(*listener);
}

}  // namespace korvel::single_instance::testing
