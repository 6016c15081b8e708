// The sign-in's addresses, as plain text: the state that ties a returning link to the sign-in
// that asked for it, the sign-in page's address, and the token and state a link carries.

export const LINK_SCHEME = "korvelspace";
export const RETURN_ADDRESS = `${LINK_SCHEME}://auth`;
export const LOGIN_STATE_TTL_MS = 600_000;

const LINK_PREFIX = `${LINK_SCHEME}://`;
// Only to let the standard parser read a link of the app's own scheme.
const PARSE_PREFIX = "https://korvel-link.invalid/";

export interface PendingLoginState {
  state: string;
  exp: number;
}

/** 16 random bytes as 32 lowercase hexadecimal digits. */
export function stateFromBytes(bytes: Uint8Array): string {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

export function loginAddress(platformUrl: string, state: string): string {
  return `${platformUrl}/login?redirect=${encodeURIComponent(RETURN_ADDRESS)}&state=${encodeURIComponent(state)}`;
}

export function isSignInLink(link: string): boolean {
  return link.startsWith(LINK_PREFIX);
}

function decoded(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

/** The text after "name=" that follows a "?" or "&", up to the next "&", percent-decoded. */
export function rawParam(link: string, name: string): string | null {
  const match = new RegExp(`[?&]${name}=([^&]*)`).exec(link);
  return match?.[1] === undefined ? null : decoded(match[1]);
}

/** The link's token parameter, or null when it has none (an empty one counts as none). */
export function linkToken(link: string): string | null {
  let token: string | null;
  try {
    token = new URL(PARSE_PREFIX + link.slice(LINK_PREFIX.length)).searchParams.get("token");
  } catch {
    token = rawParam(link, "token");
  }
  return token ? token : null;
}

/** The pending state read from the store file, when it is a record still in force at `now`. */
export function pendingStateInForce(value: unknown, now: number): string | null {
  if (typeof value !== "object" || value === null) return null;
  const { state, exp } = value as Partial<Record<keyof PendingLoginState, unknown>>;
  if (typeof state !== "string" || typeof exp !== "number" || exp < now) return null;
  return state;
}
