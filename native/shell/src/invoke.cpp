/*
 * Carries one command's answer to its sink at most once. The sink itself is the state: set means
 * unanswered, empty means answered or moved away. Answers go through send, which drops late ones,
 * and a responder destroyed or overwritten while unanswered rejects its command.
 */
#include "korvel/shell/invoke.hpp"

namespace korvel::shell {

Responder::Responder(std::string command, Sink sink) : command_(std::move(command)), sink_(std::move(sink)) {}

Responder::Responder(Responder&& other) noexcept : command_(std::move(other.command_)), sink_(std::move(other.sink_)) {
    // A moved-from std::function may still hold its target; left set, the old object could send a
    // second answer when destroyed.
    other.sink_ = nullptr;
}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        if (sink_) reject("command " + command_ + " was replaced before it answered");
        command_ = std::move(other.command_);
        sink_ = std::move(other.sink_);
        other.sink_ = nullptr;
    }
    return *this;
}

Responder::~Responder() {
    if (sink_) reject("command " + command_ + " ended without an answer");
}

void Responder::resolve(const Json& value) {
    send(Reply{true, value.dump(-1, ' ', false, Json::error_handler_t::replace)});
}

void Responder::resolve_json_text(std::string json_text) { send(Reply{true, std::move(json_text)}); }

void Responder::resolve_bytes(const std::vector<std::uint8_t>& bytes) {
    send(Reply{true, std::string(bytes.begin(), bytes.end()), true});
}

void Responder::reject(std::string message) { send(Reply{false, std::move(message)}); }

void Responder::send(Reply reply) {
    if (!sink_) return;
    // Emptied before the call, so an answer attempted from inside the sink finds nothing to send.
    Sink sink = std::move(sink_);
    sink_ = nullptr;
    sink(std::move(reply));
}

}  // namespace korvel::shell
