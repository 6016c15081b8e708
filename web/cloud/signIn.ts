// Signing in through the cloud service's sign-in page: the page is opened in the user's
// browser with a fresh state, and the service hands the token back through a link of the
// app's own scheme that must carry that state.
import {
  LOGIN_STATE_TTL_MS,
  isSignInLink,
  linkToken,
  loginAddress,
  pendingStateInForce,
  rawParam,
  stateFromBytes,
} from "./signInLink";
import type { AuthFile } from "./tokenStore";

export const SESSION_STATE_KEY = "korvel.auth.loginState";
export const PENDING_KEY = "pendingLoginState";
export const NO_PENDING_LOGIN = "[auth] deep-link token with no pending login — ignoring";
export const STATE_MISMATCH = "[auth] deep-link state mismatch — ignoring token";

export interface SignInParts {
  platformUrl: string;
  authFile: AuthFile;
  // The page session's storage; reading it may throw.
  session(): Pick<Storage, "getItem" | "setItem" | "removeItem">;
  randomBytes(count: number): Uint8Array;
  now(): number;
  openInBrowser(address: string): Promise<void>;
  openInWindow(address: string): Promise<void>;
  setAuthToken(token: string): void;
  warn(message: string): void;
}

export const NO_SIGN_IN_PAGE =
  "The sign-in page could not be opened: no browser answered and no window could be made for it. You are still not connected; try again, or paste an API key.";

export interface SignIn {
  /** Rejects with NO_SIGN_IN_PAGE when neither the browser nor a window of its own opened the page. */
  startSignIn(): Promise<void>;
  acceptSignInLink(link: string): Promise<void>;
}

export function createSignIn(parts: SignInParts): SignIn {
  // The store file's pending state while it still counts. It stays in the file until a link
  // with that state arrives: a link with another state (a forged one, say, arriving first)
  // must not spend the sign-in the genuine link completes. One that no longer counts goes.
  async function pendingFromFile(): Promise<string | null> {
    try {
      const state = pendingStateInForce(await parts.authFile.get(PENDING_KEY), parts.now());
      if (state === null) await dropPendingFromFile();
      return state;
    } catch {
      return null;
    }
  }

  async function dropPendingFromFile(): Promise<void> {
    try {
      await parts.authFile.delete(PENDING_KEY);
    } catch {
      // a state left behind counts only until it expires
    }
  }

  function sessionState(): string | null {
    try {
      return parts.session().getItem(SESSION_STATE_KEY);
    } catch {
      return null;
    }
  }

  async function accept(link: string): Promise<void> {
    if (!isSignInLink(link)) return;
    const token = linkToken(link);
    if (!token) return;

    const fromSession = sessionState();
    const expected = fromSession ?? (await pendingFromFile());
    if (!expected) return parts.warn(NO_PENDING_LOGIN);
    if (rawParam(link, "state") !== expected) return parts.warn(STATE_MISMATCH);

    if (fromSession) {
      try {
        parts.session().removeItem(SESSION_STATE_KEY);
      } catch {
        // the state is spent either way: the token is set below
      }
    }
    await dropPendingFromFile();
    parts.setAuthToken(token);
  }

  return {
    async startSignIn() {
      const state = stateFromBytes(parts.randomBytes(16));
      try {
        parts.session().setItem(SESSION_STATE_KEY, state);
      } catch {
        // the store file's copy still ties the link to this sign-in
      }
      await parts.authFile.set(PENDING_KEY, { state, exp: parts.now() + LOGIN_STATE_TTL_MS }).catch(() => {});
      const address = loginAddress(parts.platformUrl, state);
      try {
        await parts.openInBrowser(address);
      } catch {
        try {
          await parts.openInWindow(address);
        } catch {
          throw new Error(NO_SIGN_IN_PAGE);
        }
      }
    },
    async acceptSignInLink(link) {
      try {
        await accept(link);
      } catch (error) {
        console.error(
          "[auth] a sign-in link could not be handled:",
          error instanceof Error ? error.name : typeof error,
        );
      }
    },
  };
}
