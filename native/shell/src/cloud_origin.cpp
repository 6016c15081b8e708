#include "korvel/shell/cloud_origin.hpp"

#include <sstream>

namespace korvel::shell {

namespace {

bool is_loopback_port_origin(std::string_view value) {
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (!value.starts_with(prefix)) return false;
    std::string_view port = value.substr(prefix.size());
    if (port.empty() || port.size() > 5 || port.front() == '0') return false;
    unsigned number = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + unsigned(c - '0');
    }
    return number <= 65535;
}

std::string with_sources_moved(const std::string& policy, const std::string& from, const std::string& to) {
    const std::string from_socket = socket_origin(from);
    const std::string to_socket = socket_origin(to);
    std::string out;
    std::size_t start = 0;
    // Sources are separated by blanks and directives by "; ": a token is compared whole, so a
    // longer host that merely begins with the origin is left alone.
    while (start <= policy.size()) {
        std::size_t end = policy.find_first_of(" ;", start);
        if (end == std::string::npos) end = policy.size();
        std::string_view token(policy.data() + start, end - start);
        if (token == from) out += to;
        else if (token == from_socket) out += to_socket;
        else out += token;
        if (end == policy.size()) break;
        out += policy[end];
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string socket_origin(std::string_view origin) {
    if (origin.starts_with("https://")) return "wss://" + std::string(origin.substr(8));
    if (origin.starts_with("http://")) return "ws://" + std::string(origin.substr(7));
    return std::string(origin);
}

void use_cloud_origin(AppConfig& config, const std::string& origin) {
    const std::string old = config.cloud_origin;
    if (old == origin) return;
    config.content_security_policy = with_sources_moved(config.content_security_policy, old, origin);
    for (auto& endpoint : config.updater.endpoints)
        if (!old.empty() && endpoint.starts_with(old + "/")) endpoint = origin + endpoint.substr(old.size());
    config.cloud_origin = origin;
}

TestCloudOrigin test_cloud_origin(bool automation, const char* value) {
    if (!value) return {};
    std::ostringstream refused;
    if (!automation) {
        refused << kTestCloudOriginVariable << " is ignored: it counts only in a start with --automation";
        return {std::nullopt, refused.str()};
    }
    if (!is_loopback_port_origin(value)) {
        refused << kTestCloudOriginVariable << " is ignored: it must be http://127.0.0.1:<port>";
        return {std::nullopt, refused.str()};
    }
    return {std::string(value), std::nullopt};
}

}  // namespace korvel::shell
