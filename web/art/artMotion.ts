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

/** Where the page learns of its visibility and focus; the browser's own unless a test gives one. */
export interface AttentionSource {
  /** Fires "visibilitychange". */
  document: EventTarget & { readonly visibilityState: string; hasFocus(): boolean };
  /** Fires "focus" and "blur". */
  window: EventTarget;
  now(): number;
}

function browserAttention(): AttentionSource {
  return { document, window, now: () => performance.now() };
}

/**
 * Calls `onChange` with whether the art may move, at once and at every change: on the page's
 * visibility and the window's focus, and when the grace after a loss of focus ends.
 */
export function watchArtMotion(
  onChange: (moving: boolean) => void,
  source: AttentionSource = browserAttention(),
): () => void {
  const { document, window } = source;
  const attention: WindowAttention = {
    visible: document.visibilityState === "visible",
    focused: document.hasFocus(),
    unfocusedAt: source.now(),
  };
  let moving: boolean | null = null;
  let graceTimer: ReturnType<typeof setTimeout> | undefined;
  const update = () => {
    clearTimeout(graceTimer);
    const now = source.now();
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
    attention.unfocusedAt = source.now();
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

/**
 * Marks the page's root with data-motion="still" while the art may not move, so the style sheet
 * can pause the endless animations too: any one of them alone keeps the compositor painting the
 * whole window sixty times a second.
 */
export function markStillPage(
  root: { dataset: DOMStringMap } = document.documentElement,
  source?: AttentionSource,
): () => void {
  return watchArtMotion((moving) => {
    if (moving) delete root.dataset.motion;
    else root.dataset.motion = "still";
  }, source);
}
