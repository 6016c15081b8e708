#pragma once
// How the web engine draws the page on this machine.

namespace korvel::shell {

// Without a GPU the engine's "GPU" painting runs on a software GL driver: slower than its own
// processor raster, and its painting threads crash inside that driver under load. On such a
// machine the engine is told to paint on the processor. A choice the user made in the
// environment is kept. Call before any thread starts: it may change the environment, which
// the engine's helper processes inherit.
void choose_rendering_for_this_machine();

}  // namespace korvel::shell
