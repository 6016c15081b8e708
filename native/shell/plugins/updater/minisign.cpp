/*
 * Decides whether a signature file, and optionally the bytes it was made for, belong to one given
 * public key. Both public verifiers run parse_and_check_comment, which splits the two texts into
 * lines, decodes their base64, compares key ids and verifies the signature over the trusted
 * comment. verified_trusted_comment stops there, while verify_minisign goes on to check the bytes.
 * A comment is handed out only after those checks pass. The one state kept between calls is
 * libsodium's start, which must succeed before its functions are used.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <vector>

namespace korvel::updater {

namespace {

using shell::Error;
using shell::make_error;
using shell::Result;

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init answers 0 on its first success and 1 when the library was already started, so both
// count as ready. The static local runs it once, even when several threads arrive together, and
// its outcome holds for the rest of the process.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The lines of a small text file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text and must not outlive it. A final line end adds no
    // empty line: "a\r\nb\n" gives {a, b}, and empty text gives no lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // The last line had no line end. Going on would compute npos + 1, which wraps to 0, and
        // the loop would read the same line forever.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

struct PublicKey {
    std::array<unsigned char, kKeyIdBytes> key_id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

Result<PublicKey> parse_public_key(std::string_view file) {
    auto lines = lines_of(file);
    if (lines.size() < 2 || lines[0].substr(0, kUntrusted.size()) != kUntrusted)
        return make_error("the update key is not a minisign public key");
    auto raw = decode_base64(lines[1]);
    // The decoded key must be exactly 2 + 8 + 32 = 42 bytes. The length is tested first, so the
    // copies below cannot read past raw.
    if (!raw || raw->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || raw->substr(0, 2) != "Ed")
        return make_error("the update key is not a minisign public key");
    PublicKey key;
    std::copy_n(raw->begin() + kAlgorithmBytes, kKeyIdBytes, key.key_id.begin());
    std::copy_n(raw->begin() + kAlgorithmBytes + kKeyIdBytes, key.key.size(), key.key.begin());
    return key;
}

bool ed25519_verifies(const unsigned char* signature, const unsigned char* message, std::size_t length,
                      const PublicKey& key) {
    return crypto_sign_verify_detached(signature, message, length, key.key.data()) == 0;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    if (!sodium_ready()) return make_error("libsodium could not start");
    // Four characters give at most three bytes, and the extra 3 cover an incomplete last group.
    // The 8 characters of "aGVsbG8=" get 9 bytes of room and use 5; the resize below drops the
    // rest.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium can report success after stopping at a foreign character, so
    // end must also have reached the end of the text. The null ignore list means that spaces and
    // line ends are not skipped.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return make_error("not base64 text");
    out.resize(length);
    return out;
}

namespace {

struct ParsedSignature {
    PublicKey key;
    std::string algorithm;
    std::string signature;  // algorithm, key id, Ed25519 signature
    std::string comment;
};

// Checks the key, the signature's form and key id, and the trusted comment's global signature.
Result<ParsedSignature> parse_and_check_comment(std::string_view public_key_file, std::string_view signature_file) {
    if (!sodium_ready()) return make_error("libsodium could not start");
    auto key = parse_public_key(public_key_file);
    if (!key) return key.error();

    auto lines = lines_of(signature_file);
    if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
        lines[2].substr(0, kTrusted.size()) != kTrusted)
        return make_error("the signature is not a minisign signature");
    auto signature = decode_base64(lines[1]);
    if (!signature || signature->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES)
        return make_error("the signature is not a minisign signature");
    std::string algorithm = signature->substr(0, kAlgorithmBytes);
    // "Ed" marks a signature over the bytes and "ED" one over their hash. The else branch in
    // verify_minisign relies on no third value passing here.
    if (algorithm != "Ed" && algorithm != "ED") return make_error("the signature's algorithm is unknown");
    // Comparing ids before verifying anything gives a wrong key its own error, distinct from
    // changed content.
    if (signature->compare(kAlgorithmBytes, kKeyIdBytes,
                           std::string_view(reinterpret_cast<const char*>(key->key_id.data()), kKeyIdBytes)) != 0)
        return make_error("the signature was made with another key");

    auto global = decode_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES)
        return make_error("the signature's trusted comment is not signed");
    // The global signature covers the signature and the trusted comment's text.
    std::string signed_comment = signature->substr(kAlgorithmBytes + kKeyIdBytes);
    // The signed message is the 64 signature bytes followed by the comment without its prefix:
    // "version 0.3.4" makes 64 + 13 = 77 bytes. The algorithm and key id are not part of it.
    const std::string_view comment = lines[2].substr(kTrusted.size());
    signed_comment += comment;
    if (!ed25519_verifies(reinterpret_cast<const unsigned char*>(global->data()),
                          reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(), *key))
        return make_error("the signature's trusted comment was changed");
    return ParsedSignature{*key, std::move(algorithm), std::move(*signature), std::string(comment)};
}

}  // namespace

Result<std::string> verified_trusted_comment(std::string_view public_key_file, std::string_view signature_file) {
    auto parsed = parse_and_check_comment(public_key_file, signature_file);
    if (!parsed) return parsed.error();
    return std::move(parsed->comment);
}

Result<std::string> verify_minisign(std::string_view public_key_file, std::string_view signature_file,
                                    std::string_view bytes) {
    auto parsed = parse_and_check_comment(public_key_file, signature_file);
    if (!parsed) return parsed.error();
    // Skips the 10 bytes of algorithm and key id to reach the signature. The pointer borrows from
    // parsed, which must stay alive until verification is done.
    const auto* sig = reinterpret_cast<const unsigned char*>(parsed->signature.data()) + kAlgorithmBytes + kKeyIdBytes;
    bool bytes_verify = false;
    if (parsed->algorithm == "ED") {
        // The prehashed form signs this unkeyed 64-byte hash, so the hash length is part of what
        // must match.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           nullptr, 0);
        bytes_verify = ed25519_verifies(sig, hash.data(), hash.size(), parsed->key);
    } else {
        bytes_verify = ed25519_verifies(sig, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                        parsed->key);
    }
    if (!bytes_verify) return make_error("the signature does not match the downloaded bytes");
    return std::move(parsed->comment);
}

}  // namespace korvel::updater
