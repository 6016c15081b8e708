// The cloud sign-in of this page: the service's address, the token store and the sign-in
// through the browser. Every cloud request reads the token only through these.
import { useSyncExternalStore } from "react";
import { invoke, listen } from "../bridge";
import { hostAuthFile, hostCredentials, hostOldTokenSlot } from "./hostStores";
import { createSignIn } from "./signIn";
import { createTokenStore } from "./tokenStore";

declare global {
  interface Window {
    // Set by the host's page script before the page runs.
    __KORVEL_CLOUD_ORIGIN__?: string;
  }
}

const DEEP_LINK_EVENT = "korvel://deep-link";
const SIGN_IN_WINDOW_WIDTH = 520;
const SIGN_IN_WINDOW_HEIGHT = 720;

/** The cloud service's base address: a scheme and a host, no trailing slash. */
export const platformUrl: string = (globalThis.window?.__KORVEL_CLOUD_ORIGIN__ ?? "").replace(/\/+$/, "");

const tokens = createTokenStore({
  credentials: hostCredentials,
  authFile: hostAuthFile,
  oldSlot: hostOldTokenSlot,
  logError: (message, kind) => console.error(message, kind),
});

export const { loadAuthToken, getAuthToken, setAuthToken, onAuthTokenChange, isSignedIn } = tokens;

/** Whether a token is present; the component renders again on every change. */
export function useSignedIn(): boolean {
  return useSyncExternalStore(onAuthTokenChange, isSignedIn);
}

export const { startSignIn, acceptSignInLink } = createSignIn({
  platformUrl,
  authFile: hostAuthFile,
  session: () => globalThis.sessionStorage,
  randomBytes: (count) => crypto.getRandomValues(new Uint8Array(count)),
  now: () => Date.now(),
  openInBrowser: (address) => invoke<null>("plugin:shell|open", { path: address }).then(() => {}),
  // A web-view window of the application's shell with no bridge in it; the link the page ends
  // on comes back to this page as a deep link.
  openInWindow: (address) =>
    invoke<null>("plugin:webview|create_webview_window", {
      options: {
        label: `sign-in-${Date.now()}`,
        url: address,
        title: "Sign in to Korvel",
        width: SIGN_IN_WINDOW_WIDTH,
        height: SIGN_IN_WINDOW_HEIGHT,
        signIn: true,
      },
    }).then(() => {}),
  setAuthToken,
  warn: (message) => console.warn(message),
});

let routing = false;

/**
 * Routes every link that reaches the app (at its start, or handed over by a second launch)
 * to `acceptSignInLink`, one after another. Once per page; a failure ends the routing.
 */
export function registerSignInLinks(): void {
  if (routing) return;
  routing = true;
  // The start's link can arrive both as the held event and as the current links.
  const seen = new Set<string>();
  let handling = Promise.resolve();
  const handle = (links: unknown) => {
    if (!Array.isArray(links)) return handling;
    for (const link of links) {
      if (typeof link !== "string" || seen.has(link)) continue;
      seen.add(link);
      handling = handling.then(() => acceptSignInLink(link));
    }
    return handling;
  };
  void (async () => {
    try {
      await listen<unknown>(DEEP_LINK_EVENT, (event) => void handle(event.payload));
      await handle(await invoke<unknown>("plugin:deep-link|get_current"));
    } catch {
      // without the deep-link plugin no link reaches the page
    }
  })();
}
