// Whether the ambient art may move. Nothing of it is worth a processor's time while nobody looks:
// the page is hidden or minimised, or the window has been without the focus for a while (a
// moment's switch to another window keeps it going, so it does not stop and start at every
// glance away).

/** How long the window may be without the focus before the art stops. */
export const UNFOCUSED_GRACE_MS = 3_000;

export interface WindowAttention {
  visible: boolean;
  focused: boolean;
  /** When the window last lost the focus (page clock, ms); ignored while it has the focus. */
  unfocusedAt: number;
}

export function artMayMove(attention: WindowAttention, now: number): boolean {
  if (!attention.visible) return false;
  return attention.focused || now - attention.unfocusedAt < UNFOCUSED_GRACE_MS;
}

/**
 * Calls `onChange` with whether the art may move, at once and at every change: on the page's
 * visibility and the window's focus, and when the grace after a loss of focus ends.
 */
export function watchArtMotion(onChange: (moving: boolean) => void): () => void {
  const attention: WindowAttention = {
    visible: document.visibilityState === "visible",
    focused: document.hasFocus(),
    unfocusedAt: performance.now(),
  };
  let moving: boolean | null = null;
  let graceTimer: ReturnType<typeof setTimeout> | undefined;
  const update = () => {
    clearTimeout(graceTimer);
    const now = performance.now();
    const next = artMayMove(attention, now);
    if (next && attention.visible && !attention.focused) {
      graceTimer = setTimeout(update, UNFOCUSED_GRACE_MS - (now - attention.unfocusedAt));
    }
    if (next !== moving) {
      moving = next;
      onChange(next);
    }
  };
  const onVisibility = () => {
    attention.visible = document.visibilityState === "visible";
    update();
  };
  const onFocus = () => {
    attention.focused = true;
    update();
  };
  const onBlur = () => {
    attention.focused = false;
    attention.unfocusedAt = performance.now();
    update();
  };
  document.addEventListener("visibilitychange", onVisibility);
  window.addEventListener("focus", onFocus);
  window.addEventListener("blur", onBlur);
  update();
  return () => {
    clearTimeout(graceTimer);
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("focus", onFocus);
    window.removeEventListener("blur", onBlur);
  };
}
