// The plugin on a private X server: another client of that server types the combination
// through XTest, or holds a grab of its own, as a second application would.

#include "global_shortcut_plugin.hpp"

#include "korvel/shell/main_thread.hpp"
#include "korvel/shell/testing.hpp"
#include "korvel/shell/x_server.hpp"

#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace korvel;
using namespace std::chrono_literals;
using global_shortcut::kShortcutEvent;
using shell::Json;

namespace {

constexpr const char* kShortcut = "CommandOrControl+Shift+Space";

// Runs the default main context for the given span. The plugin reads its X events from a source on
// that context, so nothing is announced unless a test spins. Iterations do not block, and the
// short sleep keeps an idle loop from using a full core.
void spin_for(std::chrono::milliseconds span) {
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
    }
}

class GlobalShortcut : public ::testing::Test {
protected:
    // One server serves the whole suite, so a test must undo whatever it changes in the server's
    // state, such as a lock.
    static void SetUpTestSuite() {
        display_ = std::make_unique<testkit::XServer>();
        shell::main_thread::adopt_current();
    }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        app_ = testkit::make_app(testkit::context_allowing(
            {"global-shortcut|register", "global-shortcut|unregister", "global-shortcut|is_registered"}));
        app_->add_plugin(global_shortcut::make_global_shortcut_plugin());
        // Flattens each announcement to "state shortcut", so that a test can compare order and
        // content in one go. Other events are ignored.
        app_->events().set_deliver([this](const std::string& event, const std::string& payload) {
            if (event == kShortcutEvent) {
                auto parsed = Json::parse(payload);
                events_.push_back(parsed["state"].get<std::string>() + " " + parsed["shortcut"].get<std::string>());
            }
        });
        app_->events().listen(kShortcutEvent, 1);
        // A separate connection, so the server treats it as a client distinct from the plugin. It
        // both types the keys and holds competing grabs.
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(other_, nullptr);
    }
    // The app goes first and takes the plugin and its grabs along, which leaves the shared server
    // free for the next test.
    void TearDown() override {
        app_.reset();
        XCloseDisplay(other_);
    }

    shell::Reply call(const std::string& command, const std::string& shortcut = kShortcut) {
        return testkit::call(*app_, "plugin:global-shortcut|" + command, Json{{"shortcut", shortcut}});
    }

    // Keys go down in the order given and come up in the order given to `up`.
    void key(KeySym keysym, bool down) {
        // XTest takes keycodes, so the keysym is translated through the server's current mapping.
        // The sync returns once the server has handled the event, which keeps the keys in order.
        XTestFakeKeyEvent(other_, XKeysymToKeycode(other_, keysym), down ? True : False, CurrentTime);
        XSync(other_, False);
    }
    // The loop runs while the keys are down, so the press is handled before the release is sent,
    // and again afterwards to let the release arrive.
    void type_combination(std::chrono::milliseconds held = 50ms) {
        key(XK_Control_L, true);
        key(XK_Shift_L, true);
        key(XK_space, true);
        spin_for(held);
        key(XK_space, false);
        key(XK_Shift_L, false);
        key(XK_Control_L, false);
        spin_for(300ms);
    }

    // Whether a client other than the plugin may grab Control+Shift+space with `lock` added.
    bool other_can_grab(unsigned int lock = 0) {
        // A fresh client is needed because X refuses a grab only when a different client holds it;
        // asking from the connection that holds it would succeed.
        Display* third = XOpenDisplay(nullptr);
        // The handler is a plain function pointer and cannot capture, so its finding goes through
        // a static, cleared on every call.
        static int failed = 0;
        failed = 0;
        auto previous = XSetErrorHandler(+[](Display*, XErrorEvent*) {
            failed = 1;
            return 0;
        });
        const KeyCode space = XKeysymToKeycode(third, XK_space);
        XGrabKey(third, space, ControlMask | ShiftMask | lock, DefaultRootWindow(third), False, GrabModeAsync,
                 GrabModeAsync);
        // Grab errors arrive asynchronously. The sync brings them in while the temporary handler
        // is still installed; Xlib's default handler would end the process.
        XSync(third, False);
        XSetErrorHandler(previous);
        // Closing the connection also drops a grab that succeeded, so the probe leaves nothing
        // held.
        XCloseDisplay(third);
        return failed == 0;
    }

    static inline std::unique_ptr<testkit::XServer> display_;
    std::unique_ptr<shell::App> app_;
    Display* other_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(GlobalShortcut, APressAndAReleaseAreAnnounced) {
    // The call inside the message runs only if the assertion fails, so a passing test registers
    // once.
    ASSERT_TRUE(call("register").ok) << call("register").body;
    EXPECT_EQ(call("is_registered").body, "true");
    type_combination();
    EXPECT_EQ(events_, (std::vector<std::string>{"Pressed CommandOrControl+Shift+Space",
                                                 "Released CommandOrControl+Shift+Space"}));
}

TEST_F(GlobalShortcut, HoldingTheKeyGivesOnePressAndOneRelease) {
    ASSERT_TRUE(call("register").ok);
    // Long past the server's repeat delay, so a held key repeats.
    type_combination(1500ms);
    EXPECT_EQ(events_, (std::vector<std::string>{"Pressed CommandOrControl+Shift+Space",
                                                 "Released CommandOrControl+Shift+Space"}));
}

// The key's release arrives here without Control or Shift in its state, so it has to be matched by
// keycode alone. The server still delivers it because a key grab stays active until the key itself
// comes up.
TEST_F(GlobalShortcut, TheReleaseCountsWhenTheModifiersAreLetGoFirst) {
    ASSERT_TRUE(call("register").ok);
    key(XK_Control_L, true);
    key(XK_Shift_L, true);
    key(XK_space, true);
    spin_for(50ms);
    key(XK_Control_L, false);
    key(XK_Shift_L, false);
    key(XK_space, false);
    spin_for(300ms);
    EXPECT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_.back(), "Released CommandOrControl+Shift+Space");
}

TEST_F(GlobalShortcut, FiresWithNumLockOnAndNotForOtherModifiers) {
    ASSERT_TRUE(call("register").ok);
    // Control+space alone is another combination.
    key(XK_Control_L, true);
    key(XK_space, true);
    key(XK_space, false);
    key(XK_Control_L, false);
    spin_for(300ms);
    EXPECT_TRUE(events_.empty());

    // Which modifier bit NumLock uses depends on the keymap, so the server is asked. Zero would
    // mean no such modifier, and the lock below would test nothing.
    const unsigned int num_lock = XkbKeysymToModifiers(other_, XK_Num_Lock);
    ASSERT_NE(num_lock, 0u);
    XkbLockModifiers(other_, XkbUseCoreKbd, num_lock, num_lock);
    XSync(other_, False);
    type_combination();
    // The same mask with value 0 unlocks NumLock again, for the tests that share this server.
    XkbLockModifiers(other_, XkbUseCoreKbd, num_lock, 0);
    XSync(other_, False);
    // Exactly two: the grabs for the different lock states must not announce one press more than
    // once.
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(GlobalShortcut, ACombinationAnotherClientHoldsIsRefusedAndNothingStaysGrabbed) {
    // The other client holds only the CapsLock state of it: the grab as a whole is refused.
    const KeyCode space = XKeysymToKeycode(other_, XK_space);
    XGrabKey(other_, space, ControlMask | ShiftMask | LockMask, DefaultRootWindow(other_), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other_, False);
    auto refused = call("register");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.body, "The shortcut \"CommandOrControl+Shift+Space\" is already taken by another application");
    EXPECT_EQ(call("is_registered").body, "false");
    // The plugin grabs the plain state before the CapsLock one, so it already held the plain state
    // when the refusal came. The probe asks for that plain state and succeeds only if it was
    // released again.
    EXPECT_TRUE(other_can_grab());

    XUngrabKey(other_, space, ControlMask | ShiftMask | LockMask, DefaultRootWindow(other_));
    XSync(other_, False);
    // Shows that the refusal left no trace: the same text registers once the other client has let
    // go.
    EXPECT_TRUE(call("register").ok);
    EXPECT_FALSE(other_can_grab());
}

TEST_F(GlobalShortcut, UnregisterAndAPageResetLetTheCombinationGo) {
    ASSERT_TRUE(call("register").ok);
    auto twice = call("register");
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.body, "The shortcut \"CommandOrControl+Shift+Space\" is already registered");

    EXPECT_TRUE(call("unregister").ok);
    EXPECT_EQ(call("is_registered").body, "false");
    // Unregistering a text that is no longer held succeeds too.
    EXPECT_TRUE(call("unregister").ok);
    type_combination();
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(other_can_grab());

    ASSERT_TRUE(call("register").ok);
    // The combination is registered at this point, so the probe below passes only if the reset
    // itself released it.
    app_->reset_page(shell::PageReset{"main", false});
    EXPECT_TRUE(other_can_grab());
}

TEST_F(GlobalShortcut, ATextThatNamesNoCombinationIsRefused) {
    auto refused = call("register", "RightControl");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.body, "The shortcut \"RightControl\" has an unknown key \"rightcontrol\"");
    // An object without "shortcut" is refused when the argument is read, before any parsing.
    EXPECT_FALSE(testkit::call(*app_, "plugin:global-shortcut|register", Json::object()).ok);
}

}  // namespace
