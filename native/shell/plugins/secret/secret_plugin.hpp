#pragma once
// The secret plugin "secret": one entry in the desktop's credential store (the Secret Service,
// through libsecret), which holds the cloud sign-in token.
//
//   get     {}       -> text, or null when there is no entry
//   set     {token}  -> null   (replaces any earlier value; an empty token is refused)
//   delete  {}       -> null   (no error when there is no entry)
//
// Each runs on the blocking pool. A failure of the credential store (no Secret Service on the
// bus, a locked keyring the user would not open) is a rejected call that says which of the
// three failed; no message carries the token. The entry's attributes are
// {"service": <the application's identifier>, "entry": "sign-in-token"}, so
// `secret-tool lookup service io.korvel.space entry sign-in-token` finds it.

#include "korvel/shell/plugin.hpp"

#include <memory>

namespace korvel::secret {

inline constexpr const char* kEntryName = "sign-in-token";

std::unique_ptr<shell::Plugin> make_secret_plugin();

}  // namespace korvel::secret
