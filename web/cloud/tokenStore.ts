// The sign-in token: loaded once per page load, kept in the desktop's credential store, moved
// there from the two places older versions left it in, and announced to listeners when it
// changes. The token is never written anywhere but the credential store: when that fails the
// token lives in memory for this run only.

export type TokenListener = (token: string | null) => void;

/** The credential store's one entry. Each call rejects with a message when the store fails. */
export interface CredentialStore {
  read(): Promise<string | null>;
  write(token: string): Promise<void>;
  remove(): Promise<void>;
}

/** The auth store file "korvel-auth.json". Each call may reject. */
export interface AuthFile {
  get(key: string): Promise<unknown>;
  // Both save the file after the change.
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<void>;
  reload(): Promise<void>;
  // The file's text on disk, or null when there is no file.
  text(): Promise<string | null>;
}

/** Local storage "korvel.auth.token", the oldest place of the token. Never throws. */
export interface OldTokenSlot {
  read(): string | null;
  remove(): void;
}

export interface TokenStoreParts {
  credentials: CredentialStore;
  authFile: AuthFile;
  oldSlot: OldTokenSlot;
  logError(message: string, detail: string): void;
}

export interface TokenStore {
  loadAuthToken(): Promise<void>;
  getAuthToken(): string | null;
  setAuthToken(token: string | null): void;
  onAuthTokenChange(listener: TokenListener): () => void;
  isSignedIn(): boolean;
}

export const UNREADABLE_FILE_LOG = "[auth] korvel-auth.json is non-empty but unreadable; treating as signed out";

/** What kind of failure it was, without its text: a parser's message can quote the file. */
export function errorKind(error: unknown): string {
  if (error instanceof Error) return error.name || "Error";
  if (typeof error === "string") return "host error";
  return typeof error;
}

const asToken = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

export function createTokenStore(parts: TokenStoreParts): TokenStore {
  const { credentials, authFile, oldSlot } = parts;
  let current: string | null = null;
  let loading: Promise<void> | null = null;
  let setByHand = false;
  const listeners = new Set<TokenListener>();
  let writeChain: Promise<void> = Promise.resolve();

  function tell(token: string | null): void {
    for (const listener of [...listeners]) {
      try {
        listener(token);
      } catch (error) {
        console.error("[auth] a token listener failed:", errorKind(error));
      }
    }
  }

  // Every persistence step runs after the one before it, in call order; a failing step is
  // swallowed so the chain goes on.
  function queue(step: () => Promise<void>): Promise<void> {
    writeChain = writeChain.then(step).catch(() => {});
    return writeChain;
  }

  async function tokenInFile(): Promise<string | null> {
    let token: string | null = null;
    try {
      token = asToken(await authFile.get("token"));
    } catch {
      // a store file that cannot be opened holds nothing; the file itself is looked at below
    }
    if (token) return token;
    try {
      const text = await authFile.text();
      const trimmed = text?.trim() ?? "";
      if (trimmed === "" || trimmed === "{}") return null;
      await authFile.reload();
      return asToken(await authFile.get("token"));
    } catch (error) {
      parts.logError(UNREADABLE_FILE_LOG, errorKind(error));
      return null;
    }
  }

  async function removeOldCopies(): Promise<void> {
    await authFile.delete("token").catch(() => {});
    oldSlot.remove();
  }

  async function load(): Promise<void> {
    let loaded: string | null = null;
    let storeReadable = true;
    try {
      loaded = await credentials.read();
    } catch {
      storeReadable = false;
    }
    const inStore = loaded !== null;
    if (!inStore) loaded = (await tokenInFile()) ?? asToken(oldSlot.read());

    // Moving the token is a persistence step like any other, so it can never land after (and
    // overwrite) a token the user set meanwhile. When the store could not be read, nothing is
    // written: it may hold a newer token than the old places.
    if (!setByHand && storeReadable && loaded !== null) {
      const found = loaded;
      await queue(async () => {
        if (setByHand) return;
        if (!inStore) await credentials.write(found);
        await removeOldCopies();
      });
    }

    if (!setByHand && loaded !== current) {
      current = loaded;
      tell(current);
    }
  }

  return {
    loadAuthToken() {
      loading ??= load().catch(() => {});
      return loading;
    },
    getAuthToken: () => current,
    setAuthToken(token) {
      setByHand = true;
      current = token;
      tell(token);
      void queue(async () => {
        if (token !== null) return credentials.write(token);
        await credentials.remove().catch(() => {});
        await removeOldCopies();
      });
    },
    onAuthTokenChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    isSignedIn: () => current !== null,
  };
}
