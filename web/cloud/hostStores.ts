// The token store's places in the running app: the host's credential store (the secret
// plugin), the auth store file of the store plugin, and the page's local storage.
import { invoke } from "../bridge";
import { readText } from "../storage/textStorage";
import type { AuthFile, CredentialStore, OldTokenSlot } from "./tokenStore";

export const AUTH_FILE = "korvel-auth.json";
const OLD_TOKEN_KEY = "korvel.auth.token";
// The path plugin's number of the application-data folder.
const APP_DATA = 14;

export const hostCredentials: CredentialStore = {
  read: () => invoke<string | null>("plugin:secret|get"),
  write: (token) => invoke<null>("plugin:secret|set", { token }).then(() => {}),
  remove: () => invoke<null>("plugin:secret|delete").then(() => {}),
};

// The store is opened once; a failed open is tried again at the next use.
let rid: Promise<number> | null = null;
function storeId(): Promise<number> {
  rid ??= invoke<number>("plugin:store|load", { path: AUTH_FILE, options: { autoSave: true, defaults: {} } });
  rid.catch(() => (rid = null));
  return rid;
}

async function onStore<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(`plugin:store|${command}`, { rid: await storeId(), ...args });
}

export const hostAuthFile: AuthFile = {
  async get(key) {
    const [value, exists] = await onStore<[unknown, boolean]>("get", { key });
    return exists ? value : undefined;
  },
  async set(key, value) {
    await onStore("set", { key, value });
    await onStore("save");
  },
  async delete(key) {
    if (await onStore<boolean>("delete", { key })) await onStore("save");
  },
  async reload() {
    await onStore("reload");
  },
  async text() {
    const options = { baseDir: APP_DATA };
    if (!(await invoke<boolean>("plugin:fs|exists", { path: AUTH_FILE, options }))) return null;
    return invoke<string>("plugin:fs|read_text_file", { path: AUTH_FILE, options });
  },
};

export const hostOldTokenSlot: OldTokenSlot = {
  read: () => readText(OLD_TOKEN_KEY),
  remove() {
    try {
      globalThis.localStorage.removeItem(OLD_TOKEN_KEY);
    } catch {
      // a storage that refuses access holds nothing to remove
    }
  },
};
