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
// signature verifies; the error says which of these failed.
shell::Result<void> verify_minisign(std::string_view public_key_file, std::string_view signature_file,
                                    std::string_view bytes);

}  // namespace korvel::updater
