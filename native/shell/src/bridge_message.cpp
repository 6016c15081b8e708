/*
 * Turns the page's call text into a BridgeMessage and the host's Reply into text the page can
 * decode. Incoming text is checked in order: the secret, the command line, then the kind letter
 * that decides whether the rest is parsed as JSON or decoded from base64. On the way out,
 * encode_reply puts a kind letter first, and carried_answer and carried_part add the mark and make
 * the text valid UTF-8.
 */
#include "bridge_message.hpp"

#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/json_depth.hpp"

#include <glib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

namespace korvel::shell {

namespace {

// Collects the differences of all bytes before answering, so for equal lengths the time taken does
// not tell where the first mismatch is.
bool same_secret(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view secret) {
    auto first = text.find('\n');
    // An empty secret is refused outright, since a text that starts with a newline would otherwise
    // match it.
    if (first == std::string_view::npos || secret.empty() || !same_secret(text.substr(0, first), secret))
        return make_error("the call did not come from the application's page");
    auto second = text.find('\n', first + 1);
    // At least the kind letter must follow the second newline: in "k\ncmd\n" that newline is at 5
    // and the size is 6, so the call is malformed.
    if (second == std::string_view::npos || second + 1 >= text.size()) return make_error("the call is malformed");
    BridgeMessage message;
    message.command = std::string(text.substr(first + 1, second - first - 1));
    char kind = text[second + 1];
    std::string body(text.substr(second + 2));
    if (kind == 'j') {
        // The depth is measured on the raw text, before any nested value exists that would have to
        // be copied or destroyed.
        if (json_nests_deeper_than(body, kMaxJsonDepth))
            return make_error("the arguments of " + message.command + " nest deeper than " +
                              std::to_string(kMaxJsonDepth) + " levels");
        // The false turns exceptions off, so bad JSON comes back as a discarded value.
        auto parsed = Json::parse(body, nullptr, false);
        if (parsed.is_discarded()) return make_error("the arguments of " + message.command + " are not valid JSON");
        message.payload = std::move(parsed);
    } else if (kind == 'b') {
        gsize length = 0;
        std::unique_ptr<guchar, GFreeDeleter> data(g_base64_decode(body.c_str(), &length));
        Bytes bytes;
        bytes.data.assign(data.get(), data.get() + length);
        message.payload = std::move(bytes);
    } else {
        return make_error("the call is malformed");
    }
    return message;
}

std::string make_bridge_secret() {
    unsigned char bytes[32];
    std::ifstream random("/dev/urandom", std::ios::binary);
    // A short read counts as a failure too, and then all 32 bytes are drawn afresh from the
    // fallback.
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        std::random_device fallback;
        for (auto& b : bytes) b = static_cast<unsigned char>(fallback());
    }
    std::string hex;
    hex.reserve(64);
    char buf[3];
    for (auto b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        hex += buf;
    }
    return hex;
}

std::string encode_reply(const Reply& reply) {
    // Bytes are encoded only for a success; a failure goes out as a plain message even when its
    // bytes flag is set.
    if (reply.ok && reply.bytes) {
        GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(reply.body.data()), reply.body.size()));
        return "b" + std::string(text.get());
    }
    return (reply.ok ? "o" : "e") + reply.body;
}

namespace {

std::string carried(std::string text) {
    // JSON text and base64 never hold a NUL; a message might.
    for (auto pos = text.find('\0'); pos != std::string::npos; pos = text.find('\0', pos))
        text.replace(pos, 1, "\xEF\xBF\xBD");
    // Validation with an explicit length also fails on a NUL, so with those replaced above, a
    // failure here means bad encoding.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
        text = valid.get();
    }
    return text;
}

}  // namespace

std::string carried_answer(const Reply& reply) { return carried(kAnswerMark + encode_reply(reply)); }

// A part should start and end on whole characters, because the halves of a split one would be
// replaced as invalid.
std::string carried_part(std::string_view part, bool last) {
    std::string text;
    text.reserve(part.size() + 2);
    text += kAnswerMark;
    text += last ? 'o' : 'q';
    text.append(part);
    return carried(std::move(text));
}

}  // namespace korvel::shell
