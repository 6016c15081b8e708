// The window commands of the custom title bar. Outside the host window they do nothing.
import { invoke, isHostAvailable } from "../bridge";

function windowCommand(name: string): Promise<void> {
  if (!isHostAvailable()) return Promise.resolve();
  return invoke<unknown>(`plugin:window|${name}`).then(
    () => undefined,
    (error: unknown) => console.error(`[window] ${name} failed:`, error),
  );
}

export const startDragging = () => windowCommand("start_dragging");
export const minimizeWindow = () => windowCommand("minimize");
export const toggleMaximizeWindow = () => windowCommand("toggle_maximize");
// Asks the window to close: the page's close handler decides, as for any other close request.
export const closeWindow = () => windowCommand("close");
