#pragma once
// The wire form of one call from the page: "<secret>\n<command>\n<kind><payload>", where kind
// is "j" for JSON text and "b" for base64 bytes.

#include "korvel/shell/invoke.hpp"
#include "korvel/shell/result.hpp"

#include <string>
#include <string_view>

namespace korvel::shell {

struct BridgeMessage {
    std::string command;
    Payload payload;
};

// Refuses a message without the right secret before reading anything else of it.
Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view secret);

// A fresh secret for one start of the application: 32 random bytes as hex.
std::string make_bridge_secret();

// The page's answer text: "o" and JSON text, "b" and a list of bytes as base64, or "e" and a
// message.
std::string encode_reply(const Reply& reply);

// Marks an answer among the reasons a call can be refused. Answers travel as the text of a
// refused message, which the engine carries as a plain string: the host then builds no
// JavaScript value of its own (values built in the message's JavaScript context and kept while
// a command ran corrupted the engine's string table and ended the host).
inline constexpr char kAnswerMark = '\x1e';

// The marked answer, as text the engine carries whole: valid UTF-8 without NUL characters
// (either would cut it or lose it on the way).
std::string carried_answer(const Reply& reply);

// One part of a long answer (see answer_parts.hpp), carried the same way: "o" before the last
// part, "q" before every other.
std::string carried_part(std::string_view part, bool last);

}  // namespace korvel::shell
