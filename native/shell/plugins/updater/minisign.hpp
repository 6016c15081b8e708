#pragma once
// Verification of minisign signatures (Ed25519 over the bytes, or over their BLAKE2b-512
// hash in the prehashed form) against one public key, with the trusted comment's own
// signature checked as well, so neither the bytes nor the comment can be changed.

#include "korvel/shell/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::updater {

// Standard base64 with padding; an error for anything else.
shell::Result<std::string> decode_base64(std::string_view text);

// public_key_file: the text of a minisign public-key file (an untrusted-comment line, then the
// key line). signature_file: the text of a .minisig file. Succeeds only when the signature's
// key id is the key's, the signature over `bytes` verifies and the trusted comment's global
// signature verifies; the error says which of these failed. Answers the trusted comment.
shell::Result<std::string> verify_minisign(std::string_view public_key_file, std::string_view signature_file,
                                           std::string_view bytes);

// The trusted comment of `signature_file` once its key id and its global signature verify,
// without the signed bytes: what an offer can be judged by before anything is downloaded.
shell::Result<std::string> verified_trusted_comment(std::string_view public_key_file, std::string_view signature_file);

}  // namespace korvel::updater
