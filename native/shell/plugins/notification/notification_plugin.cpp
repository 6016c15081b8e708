/*
 * Turns three page commands into questions to the desktop's notification server, and gives the
 * page a script that builds its Notification object on them. Both permission commands run the same
 * probe and differ only in the form of the answer. The notify command checks its arguments before
 * anything is sent. Where an answer depends on the bus, the responder moves into shared ownership
 * and is used from the callback, after the command's handler has returned.
 */
#include "notification_plugin.hpp"

#include "desktop_notifications.hpp"
#include "korvel/shell/args.hpp"

#include <memory>
#include <string>
#include <utility>

namespace korvel::notification {

using shell::Invoke;
using shell::Responder;

namespace {

// The permission the page reads synchronously is learnt once at load; a notification that
// cannot be shown is dropped, never left to the page as an unhandled rejection.
constexpr const char* kPageScript = R"JS((function () {
  var ipc = window.__KORVEL_IPC__;
  if (!ipc) return;
  var permission = "default";
  function ask(command) {
    return ipc.invoke("plugin:notification|" + command, {});
  }
  ask("is_permission_granted").then(
    function (granted) { if (permission === "default") permission = granted ? "granted" : "denied"; },
    function () {});
  function Notification(title, options) {
    if (!(this instanceof Notification))
      throw new TypeError("Failed to construct 'Notification': Please use the 'new' operator.");
    if (arguments.length === 0)
      throw new TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
    var body = options && options.body !== undefined && options.body !== null ? String(options.body) : "";
    Object.defineProperty(this, "title", { value: String(title), enumerable: true });
    Object.defineProperty(this, "body", { value: body, enumerable: true });
    ipc.invoke("plugin:notification|notify", { title: String(title), body: body }).catch(function () {});
  }
  Object.defineProperty(Notification, "permission", {
    get: function () { return permission; }, enumerable: true, configurable: true
  });
  Notification.requestPermission = function (callback) {
    var answered = ask("request_permission").then(
      function (state) { return state === "granted" ? "granted" : "denied"; },
      function () { return "denied"; }
    ).then(function (state) {
      permission = state;
      if (typeof callback === "function") callback(state);
      return state;
    });
    return answered;
  };
  Object.defineProperty(window, "Notification", { value: Notification, writable: true, configurable: true });
})();
)JS";

// The call's responder, kept by the bus call until it answers.
std::shared_ptr<Responder> keep(Invoke& call) { return std::make_shared<Responder>(std::move(call.responder)); }

// All three arguments are read before the bus is involved, so a wrong one rejects the call with
// the reader's own message and shows nothing.
void notify(Invoke& call) {
    shell::ArgReader args(call);
    auto title = args.required<shell::SystemString>("title");
    if (!title) return call.responder.reject(title.error().message);
    auto body = args.optional<shell::SystemString>("body");
    if (!body) return call.responder.reject(body.error().message);
    auto sound = args.optional<shell::SystemString>("sound");
    if (!sound) return call.responder.reject(sound.error().message);
    // Each argument is a result around an optional. A body left out or null becomes an empty text,
    // while a sound left out stays an empty optional.
    DesktopNotification notification{std::move(*title), body->value_or(""), std::move(*sound)};
    // keep() moves the responder out of the call, so every direct use of call.responder has to
    // come before this line.
    send_notification(std::move(notification), [responder = keep(call)](shell::Result<void> shown) {
        if (!shown) return responder->reject("Could not show the notification: " + shown.error().message);
        responder->resolve(nullptr);
    });
}

class NotificationPlugin final : public shell::TablePlugin {
public:
    NotificationPlugin() {
        // The server is probed on each call and nothing is remembered here, so one that starts
        // later changes the next answer.
        raw_command("is_permission_granted", [](Invoke& call, shell::App&) {
            probe_server([responder = keep(call)](bool answered) { responder->resolve(answered); });
        });
        raw_command("request_permission", [](Invoke& call, shell::App&) {
            // No server is an ordinary answer here: the call resolves with "denied" rather than
            // rejecting, the same two words the page script passes on.
            probe_server(
                [responder = keep(call)](bool answered) { responder->resolve(answered ? "granted" : "denied"); });
        });
        raw_command("notify", [](Invoke& call, shell::App&) { notify(call); });
    }
    // The page script addresses its commands as "plugin:notification|...", so a change of this
    // name has to be made there too.
    std::string name() const override { return "notification"; }
    std::string page_script() const override { return kPageScript; }
};

}  // namespace

std::unique_ptr<shell::Plugin> make_notification_plugin() { return std::make_unique<NotificationPlugin>(); }

}  // namespace korvel::notification
