#pragma once

namespace korvel::shell {

// Gives every window the application's icon in all its built sizes (the default icon list, so
// dialogs have it too). Needs an open display; does nothing in a program built without icons.
void use_bundled_icons_for_every_window();

}  // namespace korvel::shell
