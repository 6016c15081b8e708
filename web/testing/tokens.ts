import { createTokenStore, type TokenStore } from "../cloud/tokenStore";

/** A token store whose credential store holds `stored` and whose other places are empty. */
export function memoryTokenStore(stored: string | null): TokenStore {
  return createTokenStore({
    credentials: { read: async () => stored, write: async () => {}, remove: async () => {} },
    authFile: {
      get: async () => undefined,
      set: async () => {},
      delete: async () => {},
      reload: async () => {},
      text: async () => null,
    },
    oldSlot: { read: () => null, remove: () => {} },
    logError: () => {},
  });
}
