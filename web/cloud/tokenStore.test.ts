import { describe, expect, it, vi } from "vitest";
import { UNREADABLE_FILE_LOG, createTokenStore, type AuthFile, type TokenStoreParts } from "./tokenStore";

// The three places of a token, in memory, each able to fail like the real one.
function places(start: { store?: string; file?: Record<string, unknown>; fileText?: string; old?: string } = {}) {
  const world = {
    store: start.store ?? null,
    storeFails: false,
    file: { ...start.file },
    fileText: start.fileText,
    fileOpenFails: false,
    reloadFails: false,
    old: start.old ?? null,
    logs: [] as string[][],
    writes: [] as (string | null)[],
  };
  const authFile: AuthFile = {
    get: async (key) => {
      if (world.fileOpenFails) throw "could not open the store";
      return world.file[key];
    },
    set: async (key, value) => void (world.file[key] = value),
    delete: async (key) => void delete world.file[key],
    reload: async () => {
      if (world.fileOpenFails) throw "could not open the store";
      if (world.reloadFails) throw new SyntaxError("Unexpected token 'secret-in-file' in JSON");
      world.file = JSON.parse(world.fileText ?? "{}") as Record<string, unknown>;
    },
    text: async () => world.fileText ?? null,
  };
  const parts: TokenStoreParts = {
    credentials: {
      read: async () => {
        if (world.storeFails) throw "no Secret Service";
        return world.store;
      },
      write: async (token) => {
        if (world.storeFails) throw "no Secret Service";
        world.writes.push(token);
        world.store = token;
      },
      remove: async () => {
        if (world.storeFails) throw "no Secret Service";
        world.writes.push(null);
        world.store = null;
      },
    },
    authFile,
    oldSlot: { read: () => world.old, remove: () => void (world.old = null) },
    logError: (message, detail) => world.logs.push([message, detail]),
  };
  return { world, store: createTokenStore(parts) };
}

describe("loading the token", () => {
  it.each([
    {
      name: "from the credential store; old copies go",
      start: { store: "K", file: { token: "F" }, old: "L" },
      token: "K",
      after: { store: "K", fileToken: undefined, old: null },
    },
    {
      name: "only in the store file: moved to the credential store",
      start: { file: { token: "F" } },
      token: "F",
      after: { store: "F", fileToken: undefined, old: null },
    },
    {
      name: "only in local storage: moved, the key removed",
      start: { old: "L" },
      token: "L",
      after: { store: "L", fileToken: undefined, old: null },
    },
    {
      name: "the file wins over local storage, and both old places are cleared",
      start: { file: { token: "F" }, old: "L" },
      token: "F",
      after: { store: "F", fileToken: undefined, old: null },
    },
    {
      name: "nowhere",
      start: {},
      token: null,
      after: { store: null, fileToken: undefined, old: null },
    },
    {
      name: "a file written after it was opened is read again",
      start: { fileText: '{"token":"R"}' },
      token: "R",
      after: { store: "R", fileToken: undefined, old: null },
    },
  ])("$name", async ({ start, token, after }) => {
    const { world, store } = places(start);
    await store.loadAuthToken();
    expect(store.getAuthToken()).toBe(token);
    expect(store.isSignedIn()).toBe(token !== null);
    expect({ store: world.store, fileToken: world.file.token, old: world.old }).toEqual(after);
    expect(world.logs).toEqual([]);
  });

  it("with the credential store unavailable, signs in for the run and leaves the old copies", async () => {
    const { world, store } = places({ file: { token: "F" }, old: "L" });
    world.storeFails = true;
    await store.loadAuthToken();
    expect(store.getAuthToken()).toBe("F");
    expect(world.file.token).toBe("F");
    expect(world.old).toBe("L");
    expect(world.writes).toEqual([]);
  });

  it.each(["{}", "  \n", " {}\n"])("a store file of %j holds nothing and logs nothing", async (text) => {
    const { world, store } = places({ fileText: text });
    await store.loadAuthToken();
    expect(store.getAuthToken()).toBeNull();
    expect(world.logs).toEqual([]);
  });

  it("an unreadable store file logs the kind of failure, never its text", async () => {
    const { world, store } = places({ fileText: '{"token": secret-in-file' });
    world.reloadFails = true;
    await store.loadAuthToken();
    expect(store.getAuthToken()).toBeNull();
    expect(world.logs).toEqual([[UNREADABLE_FILE_LOG, "SyntaxError"]]);
    expect(JSON.stringify(world.logs)).not.toContain("secret-in-file");
  });

  it("a store file that cannot be opened at all is unreadable, logged by kind", async () => {
    const { world, store } = places({ fileText: "not json, tok-quoted" });
    world.fileOpenFails = true;
    await store.loadAuthToken();
    expect(store.getAuthToken()).toBeNull();
    expect(world.logs).toEqual([[UNREADABLE_FILE_LOG, "host error"]]);
  });

  it("a store file that cannot be opened counts as nothing, and local storage is still read", async () => {
    const { world, store } = places({ old: "L" });
    world.fileOpenFails = true;
    await store.loadAuthToken();
    expect(store.getAuthToken()).toBe("L");
    expect(world.store).toBe("L");
  });

  it("runs once per page load and tells the listeners", async () => {
    const { store } = places({ store: "K" });
    const heard = vi.fn();
    store.onAuthTokenChange(heard);
    await Promise.all([store.loadAuthToken(), store.loadAuthToken()]);
    expect(store.loadAuthToken()).toBe(store.loadAuthToken());
    expect(heard.mock.calls).toEqual([["K"]]);
  });

  it("a token set before the load ends is not overwritten, and the old token is not moved over it", async () => {
    const { world, store } = places({ file: { token: "OLD" } });
    const loading = store.loadAuthToken();
    store.setAuthToken("NEW");
    await loading;
    await store.loadAuthToken();
    await vi.waitFor(() => expect(world.store).toBe("NEW"));
    expect(store.getAuthToken()).toBe("NEW");
    expect(world.writes).toEqual(["NEW"]);
  });

  it("a sign-out before the load ends stays signed out", async () => {
    const { world, store } = places({ store: "K" });
    const loading = store.loadAuthToken();
    store.setAuthToken(null);
    await loading;
    await vi.waitFor(() => expect(world.store).toBeNull());
    expect(store.getAuthToken()).toBeNull();
  });
});

describe("setting the token", () => {
  it("tells the listeners in order at once and stores the steps in call order", async () => {
    const { world, store } = places({ file: { token: "F" }, old: "L" });
    const heard: string[] = [];
    store.onAuthTokenChange((token) => heard.push(`a:${token}`));
    const off = store.onAuthTokenChange((token) => heard.push(`b:${token}`));
    store.setAuthToken("T1");
    off();
    store.setAuthToken(null);
    expect(heard).toEqual(["a:T1", "b:T1", "a:null"]);
    expect(store.isSignedIn()).toBe(false);
    await vi.waitFor(() => expect(world.writes).toEqual(["T1", null]));
    expect(world.file.token).toBeUndefined();
    expect(world.old).toBeNull();
  });

  it("without a credential store the token lives in memory only and the chain goes on", async () => {
    const { world, store } = places();
    world.storeFails = true;
    store.setAuthToken("MEM");
    await store.loadAuthToken();
    expect(store.getAuthToken()).toBe("MEM");
    world.storeFails = false;
    store.setAuthToken("NEXT");
    await vi.waitFor(() => expect(world.store).toBe("NEXT"));
    expect(world.file).toEqual({});
    expect(world.old).toBeNull();
  });
});
