// The one way the front end reaches the host: named commands and host events.
// Calls reject with a plain message string, as the host words it.

export type UnlistenFn = () => void;

export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

interface HostBridge {
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent<unknown>) => void): Promise<UnlistenFn>;
}

declare global {
  interface Window {
    __KORVEL_IPC__?: HostBridge;
  }
}

export const HOST_UNAVAILABLE =
  "The host bridge is not available: this page is not running inside the KorvelSpace window.";

function hostBridge(): HostBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__KORVEL_IPC__;
}

export function isHostAvailable(): boolean {
  return hostBridge() !== undefined;
}

export function invoke<T>(cmd: string, args?: InvokeArgs): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject(HOST_UNAVAILABLE);
  return bridge.invoke(cmd, args ?? {}) as Promise<T>;
}

export function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject(HOST_UNAVAILABLE);
  return bridge.listen(event, handler as (event: HostEvent<unknown>) => void);
}

export { errorMessage } from "./errorMessage";
import { errorMessage } from "./errorMessage";

export interface CloseRequestedEvent {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

const CLOSE_REQUESTED_EVENT = "korvel://close-requested";

// While a handler is registered the window asks the page before it closes: the window closes
// once the handler returns without calling preventDefault(). A handler that throws lets the
// window close, so a fault in it can never leave the window impossible to close.
export function onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
  // The host drops what a listener returns; this one's promise settles every failure itself.
  // eslint-disable-next-line @typescript-eslint/no-misused-promises -- it never rejects
  return listen(CLOSE_REQUESTED_EVENT, async () => {
    let prevented = false;
    const event: CloseRequestedEvent = {
      preventDefault: () => {
        prevented = true;
      },
      get defaultPrevented() {
        return prevented;
      },
    };
    try {
      await handler(event);
    } catch (error) {
      console.error("[window] the close handler failed; closing anyway:", error);
    }
    if (!prevented) {
      await invoke("plugin:window|destroy").catch((error: unknown) => {
        console.error("[window] the window did not close:", errorMessage(error));
      });
    }
  });
}
