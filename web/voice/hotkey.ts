// The push-to-talk shortcut through the host's global-shortcut plugin, which announces every
// press and release of a registered combination as a host event.
import { invoke, listen, type UnlistenFn } from "../bridge";

const SHORTCUT_EVENT = "korvel://global-shortcut";
const DEFAULT_ACCELERATOR = "CommandOrControl+Shift+Space";

interface ShortcutEvent {
  shortcut: string;
  state: "Pressed" | "Released";
}

export interface HotkeyHandlers {
  mode: string;
  onPressed(): void;
  onReleased(): void;
}

export function acceleratorFor(hotkey: string): string {
  return hotkey === "RightControl" ? DEFAULT_ACCELERATOR : hotkey;
}

const plugin = (command: string, shortcut: string) =>
  invoke<unknown>(`plugin:global-shortcut|${command}`, { shortcut });

// Registrations run one after another, and the last one to register an accelerator owns it:
// a registration removed after a newer one took over (a widget mounted again, a changed
// setting) must not take the newer one's shortcut away.
let queue: Promise<unknown> = Promise.resolve();
let registrations = 0;
const owners = new Map<string, number>();

function inTurn<T>(step: () => Promise<T>): Promise<T> {
  const next = queue.then(step, step);
  queue = next.catch(() => {});
  return next;
}

/**
 * Answers the function that removes the registration. A shortcut that cannot be registered is
 * no error to show: the widget's button still records, and the answer then does nothing.
 */
export function registerVoiceHotkey(hotkey: string, handlers: HotkeyHandlers): Promise<() => void> {
  return inTurn(() => register(acceleratorFor(hotkey), handlers));
}

async function register(accelerator: string, handlers: HotkeyHandlers): Promise<() => void> {
  const id = ++registrations;
  let unlisten: UnlistenFn | null = null;
  try {
    if ((await plugin("is_registered", accelerator)) === true) await plugin("unregister", accelerator).catch(() => {});
    unlisten = await listen<ShortcutEvent>(SHORTCUT_EVENT, ({ payload }) => {
      if (payload.shortcut !== accelerator) return;
      if (payload.state === "Pressed") handlers.onPressed();
      else if (payload.state === "Released" && handlers.mode === "ptt") handlers.onReleased();
    });
    await plugin("register", accelerator);
    owners.set(accelerator, id);
  } catch (error) {
    console.warn("[VOICE] the shortcut could not be registered:", error);
    unlisten?.();
    return () => {};
  }
  const listening = unlisten;
  return () => {
    listening();
    void inTurn(async () => {
      if (owners.get(accelerator) !== id) return;
      owners.delete(accelerator);
      await plugin("unregister", accelerator).catch(() => {});
    });
  };
}
