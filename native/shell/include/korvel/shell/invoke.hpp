#pragma once
// One call from the page: a command name, its payload and the one-shot way to answer it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace korvel::shell {

using Json = nlohmann::json;

// The answer the page receives: JSON text on success, a plain message on failure. A list of
// bytes may instead travel as the bytes themselves (`bytes`, the body holding them): the page's
// bridge turns it back into the same list of numbers that the JSON text would have given, at a
// fraction of the cost of writing, carrying and parsing a number per byte.
struct Reply {
    bool ok = false;
    std::string body;
    bool bytes = false;
};

// Raw bytes sent instead of a JSON object of arguments.
struct Bytes {
    std::vector<std::uint8_t> data;
};

using Payload = std::variant<Json, Bytes>;

// Answers a call exactly once. Moving it hands the duty on; a responder that is
// destroyed unanswered rejects the call, so a page promise never hangs on a
// command that forgot to reply. Safe to use from any thread: the sink decides
// where the reply is delivered (the bridge sends it to the main thread).
class Responder {
public:
    using Sink = std::function<void(Reply)>;

    Responder() = default;
    Responder(std::string command, Sink sink);
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&&) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(const Json& value);
    // `json_text` must already be valid JSON; used where the value was serialised elsewhere.
    void resolve_json_text(std::string json_text);
    // The page receives the list of numbers 0 to 255, as if resolved with a JSON array.
    void resolve_bytes(const std::vector<std::uint8_t>& bytes);
    void reject(std::string message);

    bool answered() const { return !sink_; }

private:
    void send(Reply reply);

    std::string command_;
    Sink sink_;
};

// Who sent a call: only the top frame of one window, showing the application's own page.
struct CallOrigin {
    std::string window_label;
    std::string url;
};

struct Invoke {
    std::string command;  // full name, "plugin:pty|read" or "run_git"
    Payload payload = Json::object();
    Responder responder;
    CallOrigin origin;
};

}  // namespace korvel::shell
