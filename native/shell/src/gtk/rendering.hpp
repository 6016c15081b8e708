#pragma once
// How the web engine draws the page on this machine.

#include <string>

typedef struct _WebKitSettings WebKitSettings;

namespace korvel::shell {

// Without a GPU the engine's "GPU" painting runs on a software GL driver: slower than its own
// processor raster, and its painting threads crash inside that driver under load. On such a
// machine the engine is told to paint on the processor. A choice the user made in the
// environment is kept. Call before any thread starts: it may change the environment, which
// the engine's helper processes inherit.
void choose_rendering_for_this_machine();

// Whether the window's layers are composited by a software GL driver: no GPU render node, or
// the user asked GL for software. There every frame that changes anything costs a composite on
// the processor, of the whole window unless the engine is told to keep to what changed.
bool composites_in_software();

// Tells the engine to composite only the part of the window that changed since the buffer it
// draws into was last shown, not the whole window at every frame.
void composite_only_what_changed(WebKitSettings* settings);

// The page script that tells the page, before its own scripts run, whether the window is
// composited in software (`window.__KORVEL_SOFTWARE_COMPOSITING__`): its art moves at fewer
// frames a second there.
std::string software_compositing_script(bool software);

}  // namespace korvel::shell
