#pragma once
// The cloud service's origin is one setting (`AppConfig::cloud_origin`): the content policy's
// connect-src names it in its web and its socket form, the updater's feed lies on it, and the
// page reads it from the "app" plugin's page script.

#include "korvel/shell/config.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

// The variable a test sets to point the application at a fake cloud service on this machine.
inline constexpr const char* kTestCloudOriginVariable = "KORVEL_TEST_CLOUD_ORIGIN";

// "https://h" -> "wss://h", "http://h" -> "ws://h"; anything else is answered as it is.
std::string socket_origin(std::string_view origin);

// Moves every place that names the configured cloud origin to `origin`: the setting itself,
// the content policy's sources that are its web or socket form, and the updater's endpoints
// that lie on it.
void use_cloud_origin(AppConfig& config, const std::string& origin);

// What a start does with the test variable: `origin` when it may be used, `warning` (one line
// for standard error) when it was set but is refused. It is taken only from a start driven
// through WebDriver (`automation`) and only in the form "http://127.0.0.1:<port>", so that an
// environment variable can never send a user's token anywhere else.
struct TestCloudOrigin {
    std::optional<std::string> origin;
    std::optional<std::string> warning;
};
TestCloudOrigin test_cloud_origin(bool automation, const char* value);

}  // namespace korvel::shell
