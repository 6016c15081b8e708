#pragma once
// Passive key grabs on the X root window over a connection of their own, read on the main
// loop. A grabbed combination reaches no other client; holding it gives one press and one
// release (the server's auto-repeat is made detectable and repeated presses are dropped).

#include "accelerator.hpp"
#include "korvel/shell/result.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace korvel::global_shortcut {

class KeyGrabs {
public:
    // The shortcut's text as it was grabbed, and whether the key went down (else up).
    using OnKey = std::function<void(const std::string& shortcut, bool pressed)>;

    // Opens the connection to the display named by DISPLAY and attaches it to the default main
    // context. Main thread only, as is everything below.
    static shell::Result<std::unique_ptr<KeyGrabs>> open(OnKey on_key);
    ~KeyGrabs();
    KeyGrabs(const KeyGrabs&) = delete;
    KeyGrabs& operator=(const KeyGrabs&) = delete;

    // Grabs the combination under every state of NumLock and CapsLock. When another client
    // holds any of them, nothing stays grabbed and the answer says so.
    shell::Result<void> grab(const std::string& shortcut, const Accelerator& accelerator);
    void ungrab(const std::string& shortcut);
    void ungrab_all();
    bool holds(const std::string& shortcut) const { return grabs_.contains(shortcut); }

    // Hands every queued key event on; run by the connection's main-loop source.
    void take_events();

    struct Connection;

private:
    struct Grab {
        unsigned int keycode = 0;
        unsigned int modifiers = 0;
    };
    KeyGrabs(std::unique_ptr<Connection> connection, OnKey on_key);
    void release(const Grab& grab);

    std::unique_ptr<Connection> connection_;
    OnKey on_key_;
    std::map<std::string, Grab> grabs_;
    // The shortcut whose key is down, by keycode, until its release.
    std::map<unsigned int, std::string> down_;
};

}  // namespace korvel::global_shortcut
