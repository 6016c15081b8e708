#pragma once
// A window of the application, as plugins and host code see it.

#include <string>

namespace korvel::shell {

struct Size {
    int width = 0;
    int height = 0;
};

struct Position {
    int x = 0;
    int y = 0;
};

struct WindowEvent {
    enum class Kind { Focused, Resized, Moved, CloseRequested, Destroyed };
    std::string label;
    Kind kind = Kind::Focused;
    bool focused = false;  // for Focused: whether the window gained the focus
};

// Announced to the page when its window is asked to close and the page listens for it. The
// window then stays open until the page closes it with "plugin:window|destroy".
inline constexpr const char* kCloseRequestedEvent = "korvel://close-requested";

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    // Runs a script in the top frame of the application's page.
    virtual void evaluate_script(const std::string& script) = 0;

    virtual void present() = 0;  // shows, restores when minimised, and focuses
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void toggle_maximize() = 0;
    virtual void start_dragging() = 0;
    virtual void close() = 0;    // asks to close, as the user would
    virtual void destroy() = 0;  // closes without asking
    virtual void set_title(const std::string& title) = 0;

    virtual std::string title() const = 0;
    virtual Size inner_size() const = 0;  // logical pixels of the page
    virtual Size outer_size() const = 0;
    virtual Position outer_position() const = 0;
    virtual double scale_factor() const = 0;
    virtual bool is_decorated() const = 0;
    virtual bool is_resizable() const = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_visible() const = 0;

    // The GtkWindow behind it, for plugins that open native dialogs over it.
    virtual void* native_handle() const = 0;
};

}  // namespace korvel::shell
