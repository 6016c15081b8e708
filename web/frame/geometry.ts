// Placement arithmetic of popovers and menus, in window pixels.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const EDGE = 8;

// The shift that keeps a box 8 pixels from every window edge: right and bottom overflow are
// corrected first, then left and top win when the box is larger than the window.
export function popoverShift(box: Box, view: { width: number; height: number }): { x: number; y: number } {
  let x = 0;
  let y = 0;
  if (box.right > view.width - EDGE) x = view.width - EDGE - box.right;
  if (box.bottom > view.height - EDGE) y = view.height - EDGE - box.bottom;
  if (box.left + x < EDGE) x = EDGE - box.left;
  if (box.top + y < EDGE) y = EDGE - box.top;
  return { x, y };
}

export type MenuPlacement = { left: number; top: number } | { left: number; bottom: number };

// Below the anchor, 4 pixels down; near the window's bottom it opens upwards instead, its
// bottom 22 pixels above the anchor's bottom. Sideways it starts at the anchor's left edge and
// keeps 8 pixels from the window's edges, so the rightmost pane's menu stays whole.
export function menuPlacement(
  anchor: { left: number; bottom: number },
  view: { width: number; height: number },
  menuWidth: number,
): MenuPlacement {
  const left = Math.max(EDGE, Math.min(anchor.left, view.width - EDGE - menuWidth));
  if (view.height - anchor.bottom <= 120) return { left, bottom: view.height - (anchor.bottom - 22) };
  return { left, top: anchor.bottom + 4 };
}
