// Input diagnostics for the developer console: the latest input events of the window (never the
// characters typed) and per-pane counters, dumped through `window.__inputForensics`.

const INPUT_LOG_LIMIT = 200;

export interface InputEntry {
  t: number;
  type: string;
  [field: string]: unknown;
}

export interface PaneCounters {
  keysSent: number;
  bytesReceived: number;
}

const ring: InputEntry[] = [];
const counters = new Map<string, PaneCounters>();

export function recordInputEvent(entry: { type: string; [field: string]: unknown }): void {
  ring.push({ ...entry, t: Date.now() });
  if (ring.length > INPUT_LOG_LIMIT) ring.splice(0, ring.length - INPUT_LOG_LIMIT);
}

export function paneCounters(paneId: string): PaneCounters {
  let found = counters.get(paneId);
  if (!found) {
    found = { keysSent: 0, bytesReceived: 0 };
    counters.set(paneId, found);
  }
  return found;
}

export function dropPaneCounters(paneId: string): void {
  counters.delete(paneId);
}

export function dumpInputForensics(): { entries: InputEntry[]; panes: Record<string, PaneCounters> } {
  const panes: Record<string, PaneCounters> = {};
  for (const [id, value] of counters) panes[id] = { ...value };
  return { entries: ring.map((entry) => ({ ...entry })), panes };
}

/** Printable keys are recorded as "•", so nothing the user types is ever kept. */
function keyName(key: string): string {
  return key.length > 1 ? key : "•";
}

function describeElement(target: EventTarget | null): string {
  const element = target as Element | null;
  if (!element || typeof element.tagName !== "string") return "";
  const className = typeof element.className === "string" ? element.className : "";
  return (className ? `${element.tagName}.${className}` : element.tagName).slice(0, 80);
}

let installed = false;

export function installInputForensics(target: Window & typeof globalThis = window): void {
  if (installed) return;
  installed = true;
  const focusEntry = (type: string) => (event: Event) => {
    recordInputEvent({
      type,
      el: describeElement(target.document.activeElement ?? event.target),
      hasFocus: target.document.hasFocus(),
    });
  };
  target.addEventListener(
    "keydown",
    (event) =>
      recordInputEvent({
        type: "keydown",
        key: keyName(event.key),
        ctrl: event.ctrlKey,
        alt: event.altKey,
        shift: event.shiftKey,
        meta: event.metaKey,
      }),
    true,
  );
  target.addEventListener(
    "mousedown",
    (event) =>
      recordInputEvent({
        type: "mousedown",
        ctrl: event.ctrlKey,
        alt: event.altKey,
        meta: event.metaKey,
        ctrlState: event.getModifierState("Control"),
      }),
    true,
  );
  target.addEventListener("focusin", focusEntry("focusin"), true);
  target.addEventListener("focusout", focusEntry("focusout"), true);
  for (const type of ["focus", "blur"]) {
    const record = focusEntry(type);
    target.addEventListener(
      type,
      (event) => {
        if (event.target === target) record(event);
      },
      true,
    );
  }
  const originalError = target.console.error.bind(target.console);
  target.console.error = (...args: unknown[]) => {
    const first = args[0];
    if (typeof first === "string" && (first.includes("Reading error") || first.includes("Writing error"))) {
      recordInputEvent({
        type: "pty-error",
        msg: args
          .map((arg) => String(arg))
          .join(" ")
          .slice(0, 300),
      });
    }
    originalError(...args);
  };
  Object.defineProperty(target, "__inputForensics", { value: { dump: dumpInputForensics }, configurable: true });
}
