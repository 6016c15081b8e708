import { describe, expect, it } from "vitest";
import {
  NO_PENDING_LOGIN,
  NO_SIGN_IN_PAGE,
  PENDING_KEY,
  SESSION_STATE_KEY,
  STATE_MISMATCH,
  createSignIn,
} from "./signIn";
import { LOGIN_STATE_TTL_MS, linkToken, rawParam } from "./signInLink";
import type { AuthFile } from "./tokenStore";

const STATE = "00112233445566778899aabbccddeeff";
const NOW = 1_700_000_000_000;

// `session: "unreadable"` stands for a session storage that throws on every access.
function setup(start: { session?: string; pending?: unknown; shellFails?: boolean; windowFails?: boolean } = {}) {
  const file: Record<string, unknown> = start.pending === undefined ? {} : { [PENDING_KEY]: start.pending };
  const session = new Map<string, string>();
  if (typeof start.session === "string" && start.session !== "unreadable")
    session.set(SESSION_STATE_KEY, start.session);
  const seen = { tokens: [] as string[], warnings: [] as string[], browser: [] as string[], windows: [] as string[] };
  const authFile: AuthFile = {
    get: async (key) => file[key],
    set: async (key, value) => void (file[key] = value),
    delete: async (key) => void delete file[key],
    reload: async () => {},
    text: async () => JSON.stringify(file),
  };
  const signIn = createSignIn({
    platformUrl: "http://127.0.0.1:5555",
    authFile,
    session: () => {
      if (start.session === "unreadable") throw new DOMException("denied", "SecurityError");
      return {
        getItem: (key) => session.get(key) ?? null,
        setItem: (key, value) => void session.set(key, value),
        removeItem: (key) => void session.delete(key),
      };
    },
    randomBytes: (count) => Uint8Array.from({ length: count }, (_, i) => i * 17),
    now: () => NOW,
    openInBrowser: async (address) => {
      if (start.shellFails) throw "refused";
      seen.browser.push(address);
    },
    openInWindow: async (address) => {
      if (start.windowFails) throw "no window";
      seen.windows.push(address);
    },
    setAuthToken: (token) => void seen.tokens.push(token),
    warn: (message) => void seen.warnings.push(message),
  });
  return { signIn, file, session, seen };
}

const link = (query: string) => `korvelspace://auth?${query}`;

describe("starting a sign-in", () => {
  it("keeps the state in both places and opens the sign-in page in the browser", async () => {
    const { signIn, file, session, seen } = setup();
    await signIn.startSignIn();
    expect(session.get(SESSION_STATE_KEY)).toBe(STATE);
    expect(file[PENDING_KEY]).toEqual({ state: STATE, exp: NOW + LOGIN_STATE_TTL_MS });
    expect(seen.browser).toEqual([`http://127.0.0.1:5555/login?redirect=korvelspace%3A%2F%2Fauth&state=${STATE}`]);
  });

  it("opens a window of its own when the browser cannot be reached, and without session storage", async () => {
    const { signIn, seen, file } = setup({ shellFails: true, session: "unreadable" });
    await signIn.startSignIn();
    expect(seen.windows).toHaveLength(1);
    expect(file[PENDING_KEY]).toEqual({ state: STATE, exp: NOW + LOGIN_STATE_TTL_MS });
  });

  it("says so when neither the browser nor a window of its own could open the page", async () => {
    const { signIn, seen } = setup({ shellFails: true, windowFails: true });
    await expect(signIn.startSignIn()).rejects.toThrow(NO_SIGN_IN_PAGE);
    expect(seen.browser).toEqual([]);
    expect(seen.windows).toEqual([]);
  });
});

describe("accepting a link", () => {
  const inForce = { state: STATE, exp: NOW + 1000 };
  it.each([
    { name: "no token", start: { session: STATE }, url: link(`state=${STATE}`), token: null, warning: null },
    { name: "empty token", start: { session: STATE }, url: link(`token=&state=${STATE}`), token: null, warning: null },
    {
      name: "another scheme",
      start: { session: STATE },
      url: `https://auth?token=T&state=${STATE}`,
      token: null,
      warning: null,
    },
    {
      name: "a scheme that only begins alike",
      start: { session: STATE },
      url: `korvelspacex://auth?token=T&state=${STATE}`,
      token: null,
      warning: null,
    },
    {
      name: "session state",
      start: { session: STATE },
      url: link(`token=T&state=${STATE}`),
      token: "T",
      warning: null,
    },
    {
      name: "any path of the scheme",
      start: { session: STATE },
      url: `korvelspace://other?token=T&state=${STATE}`,
      token: "T",
      warning: null,
    },
    {
      name: "a percent-encoded token",
      start: { session: STATE },
      url: link(`token=a%2Bb%20c&state=${STATE}`),
      token: "a+b c",
      warning: null,
    },
    {
      name: "store-file state after a restart",
      start: { pending: inForce },
      url: link(`token=T&state=${STATE}`),
      token: "T",
      warning: null,
    },
    {
      name: "store-file state at its last moment",
      start: { pending: { state: STATE, exp: NOW } },
      url: link(`token=T&state=${STATE}`),
      token: "T",
      warning: null,
    },
    {
      name: "expired store-file state",
      start: { pending: { state: STATE, exp: NOW - 1 } },
      url: link(`token=T&state=${STATE}`),
      token: null,
      warning: NO_PENDING_LOGIN,
    },
    {
      name: "a pending state that is no record",
      start: { pending: STATE },
      url: link(`token=T&state=${STATE}`),
      token: null,
      warning: NO_PENDING_LOGIN,
    },
    { name: "nothing pending", start: {}, url: link(`token=T&state=${STATE}`), token: null, warning: NO_PENDING_LOGIN },
    {
      name: "unreadable session storage falls back to the file",
      start: { session: "unreadable", pending: inForce },
      url: link(`token=T&state=${STATE}`),
      token: "T",
      warning: null,
    },
    {
      name: "unreadable session storage and nothing in the file",
      start: { session: "unreadable" },
      url: link(`token=T&state=${STATE}`),
      token: null,
      warning: NO_PENDING_LOGIN,
    },
    {
      name: "a wrong state",
      start: { session: STATE },
      url: link("token=T&state=ffff"),
      token: null,
      warning: STATE_MISMATCH,
    },
    { name: "no state", start: { session: STATE }, url: link("token=T"), token: null, warning: STATE_MISMATCH },
  ] as const)("$name", async ({ start, url, token, warning }) => {
    const { signIn, seen } = setup(start);
    await signIn.acceptSignInLink(url);
    expect(seen.tokens).toEqual(token === null ? [] : [token]);
    expect(seen.warnings).toEqual(warning === null ? [] : [warning]);
  });

  it("spends both copies of the state once accepted, so the same link cannot sign in twice", async () => {
    const { signIn, file, session, seen } = setup({ session: STATE, pending: { state: STATE, exp: NOW + 1000 } });
    await signIn.acceptSignInLink(link(`token=T&state=${STATE}`));
    expect(session.has(SESSION_STATE_KEY)).toBe(false);
    expect(file[PENDING_KEY]).toBeUndefined();
    await signIn.acceptSignInLink(link(`token=T2&state=${STATE}`));
    expect(seen.tokens).toEqual(["T"]);
    expect(seen.warnings).toEqual([NO_PENDING_LOGIN]);
  });

  it.each<[string, { session?: string; pending: { state: string; exp: number } }]>([
    ["in session storage and the file", { session: STATE, pending: { state: STATE, exp: NOW + 1000 } }],
    ["only in the file, as on the first launch after the browser", { pending: { state: STATE, exp: NOW + 1000 } }],
    [
      "only in the file, with session storage unreadable",
      { session: "unreadable", pending: { state: STATE, exp: NOW + 1000 } },
    ],
  ])("a forged link with the state %s spends nothing: the genuine link then signs in", async (_name, start) => {
    const { signIn, file, session, seen } = setup(start);
    await signIn.acceptSignInLink(link("token=FORGED&state=bad"));
    await signIn.acceptSignInLink(link("token=FORGED"));
    expect(seen.tokens).toEqual([]);
    expect(seen.warnings).toEqual([STATE_MISMATCH, STATE_MISMATCH]);
    expect(file[PENDING_KEY]).toEqual({ state: STATE, exp: NOW + 1000 });
    if (start.session === STATE) {
      expect(session.get(SESSION_STATE_KEY)).toBe(STATE);
    }

    await signIn.acceptSignInLink(link(`token=GENUINE&state=${STATE}`));
    expect(seen.tokens).toEqual(["GENUINE"]);
    expect(file[PENDING_KEY]).toBeUndefined();
    expect(session.has(SESSION_STATE_KEY)).toBe(false);
  });

  it("drops a pending state of the file that expired, when a link asks for it", async () => {
    const { signIn, file, seen } = setup({ pending: { state: STATE, exp: NOW - 1 } });
    await signIn.acceptSignInLink(link(`token=T&state=${STATE}`));
    expect(seen.warnings).toEqual([NO_PENDING_LOGIN]);
    expect(file[PENDING_KEY]).toBeUndefined();
  });
});

describe("reading a link's parameters", () => {
  it.each([
    ["korvelspace://auth?token=abc&state=s", "abc"],
    ["korvelspace://auth?state=s&token=abc", "abc"],
    ["korvelspace://auth?token=a+b&state=s", "a b"],
    ["korvelspace://auth", null],
  ])("token of %s", (url, token) => {
    expect(linkToken(url)).toBe(token);
  });
  it.each([
    ["korvelspace://auth?token=t&state=a%20b", "a b"],
    ["korvelspace://auth?xstate=s", null],
    ["korvelspace://auth?token=t&state=", ""],
  ])("state of %s", (url, state) => {
    expect(rawParam(url, "state")).toBe(state);
  });
});
