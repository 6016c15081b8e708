#pragma once
// The notification plugin "notification": desktop notifications on the session bus.
//
//   is_permission_granted  {}                        -> true while a notification server answers
//   request_permission     {}                        -> "granted" or "denied", the same state
//   notify                 {title, body?, sound?}    -> null once the server has taken it;
//                                                       rejected when no server takes it
//
// The desktop asks the user nothing before showing notifications, so permission is simply
// whether a server is there to show them. Every answer comes from the main loop within about
// two seconds (see desktop_notifications.hpp).
//
// Its page script backs the page's Notification (permission, requestPermission(),
// new Notification(title, {body})) with these commands.

#include "korvel/shell/plugin.hpp"

#include <memory>

namespace korvel::notification {

std::unique_ptr<shell::Plugin> make_notification_plugin();

}  // namespace korvel::notification
