// The page's wiring of the sign-in over a stand-in host bridge: the links that reach the app
// at its start and through the deep-link event end in the token store, each once, in order.
import { afterEach, describe, expect, it, vi } from "vitest";

const STATE = "0123456789abcdef0123456789abcdef";

function standInHost(currentLinks: string[] | null) {
  const file = new Map<string, unknown>([["pendingLoginState", { state: STATE, exp: Date.now() + 60_000 }]]);
  const session = new Map<string, string>();
  let secret: string | null = null;
  const handlers: ((event: { event: string; id: number; payload: unknown }) => void)[] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    switch (cmd) {
      case "plugin:deep-link|get_current":
        return currentLinks;
      case "plugin:secret|get":
        return secret;
      case "plugin:secret|set":
        secret = args.token as string;
        return null;
      case "plugin:secret|delete":
        secret = null;
        return null;
      case "plugin:store|load":
        return 1;
      case "plugin:store|get":
        return [file.get(args.key as string) ?? null, file.has(args.key as string)];
      case "plugin:store|set":
        file.set(args.key as string, args.value);
        return null;
      case "plugin:store|delete":
        return file.delete(args.key as string);
      case "plugin:store|save":
        return null;
      case "plugin:fs|exists":
        return false;
      default:
        throw `Command ${cmd} not found`;
    }
  });
  vi.stubGlobal("window", {
    __KORVEL_IPC__: {
      invoke,
      listen: async (_event: string, handler: (typeof handlers)[number]) => {
        handlers.push(handler);
        return () => {};
      },
    },
    __KORVEL_CLOUD_ORIGIN__: "http://127.0.0.1:5555/",
  });
  vi.stubGlobal("sessionStorage", {
    getItem: (key: string) => session.get(key) ?? null,
    setItem: (key: string, value: string) => void session.set(key, value),
    removeItem: (key: string) => void session.delete(key),
  });
  vi.stubGlobal("localStorage", { getItem: () => null, setItem: () => {}, removeItem: () => {} });
  return {
    secret: () => secret,
    listening: () => handlers.length,
    deliver: (links: string[]) => handlers.forEach((h) => h({ event: "korvel://deep-link", id: 1, payload: links })),
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

describe("routing the app's links", () => {
  it("signs in with the start's link once, even when it also arrives as the held event", async () => {
    const link = `korvelspace://auth?token=T1&state=${STATE}`;
    const host = standInHost([link]);
    const cloud = await import("./index");
    expect(cloud.platformUrl).toBe("http://127.0.0.1:5555");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    cloud.registerSignInLinks();
    cloud.registerSignInLinks();
    await vi.waitFor(() => expect(host.listening()).toBe(1));
    host.deliver([link]);
    await vi.waitFor(() => expect(cloud.getAuthToken()).toBe("T1"));
    await vi.waitFor(() => expect(host.secret()).toBe("T1"));
    expect(warn).not.toHaveBeenCalled();
  });

  it("handles the links of a later event one after another", async () => {
    const host = standInHost(null);
    const cloud = await import("./index");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    cloud.registerSignInLinks();
    await vi.waitFor(() => expect(host.listening()).toBe(1));
    host.deliver([`korvelspace://auth?token=T2&state=${STATE}`, `korvelspace://auth?token=T3&state=${STATE}`]);
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(1));
    // The first spent the pending state; the second finds none.
    expect(cloud.getAuthToken()).toBe("T2");
    expect(warn).toHaveBeenCalledWith("[auth] deep-link token with no pending login — ignoring");
  });
});
