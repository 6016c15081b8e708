#pragma once

#include <string>

namespace korvel::shell {

// The page half of the bridge, injected into the top frame of the application's page before
// any page script. It keeps the per-start secret in a closure, so a framed page, which gets
// no copy of this script and cannot reach into the top frame, cannot make calls.
std::string bridge_script(const std::string& secret, const std::string& handler_name);

}  // namespace korvel::shell
