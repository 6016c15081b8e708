#pragma once
// Desktop notifications through the freedesktop notification interface
// (org.freedesktop.Notifications on the session bus), over GDBus. Every call on the bus has a
// time-out, so that a missing bus, or a server that takes the name and never answers, ends in
// an answer rather than a wait.

#include "korvel/shell/result.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::notification {

// How long one question on the session bus may take, from finding the bus to the reply.
inline constexpr int kBusTimeoutMs = 2000;

// The application name the server shows beside each notification.
inline constexpr const char* kApplicationName = "Korvel";

struct DesktopNotification {
    std::string title;
    std::string body;
    // A freedesktop sound name (such as "message-new-instant"), played by the server.
    std::optional<std::string> sound;
};

// Main thread only; `done` hears there whether a notification server answered.
void probe_server(std::function<void(bool)> done);

// Main thread only; `done` hears there once the server has taken the notification, or why it
// did not.
void send_notification(DesktopNotification notification, std::function<void(shell::Result<void>)> done);

// The body as the server should show it: servers read a subset of markup in the body, and the
// texts shown there (tab titles, agent names, mail) are the user's own.
std::string escape_body_markup(std::string_view text);

}  // namespace korvel::notification
