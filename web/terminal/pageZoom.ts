// Changes of the page zoom, the CSS zoom of the document's root element, for the terminals: under
// a new zoom the engine lays text out at other pixel sizes, so a terminal measures its characters
// again and refits. One observer of the root serves every pane.

type Listener = () => void;

const listeners = new Set<Listener>();
let observer: MutationObserver | null = null;
let lastZoom = "";

const zoomOf = (root: HTMLElement) => root.style.getPropertyValue("zoom");

/** Calls `listener` whenever the root's zoom changes; returns the function that stops it. */
export function onPageZoom(listener: Listener): () => void {
  if (!observer && typeof MutationObserver !== "undefined" && typeof document !== "undefined") {
    const root = document.documentElement;
    lastZoom = zoomOf(root);
    // The root's style also carries the theme's colours: only a change of its zoom counts.
    observer = new MutationObserver(() => {
      const zoom = zoomOf(root);
      if (zoom === lastZoom) return;
      lastZoom = zoom;
      for (const each of [...listeners]) each();
    });
    observer.observe(root, { attributes: true, attributeFilter: ["style"] });
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size > 0) return;
    observer?.disconnect();
    observer = null;
  };
}
