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

// Host errors arrive as strings; anything else thrown on the way is made readable here.
export function errorMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
