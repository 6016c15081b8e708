// Text kept in the page's local storage under a key. A storage that is missing, refuses access
// or is full never throws here: a read answers null, as for a key that holds nothing, and a
// write answers false.

/** The part of a `Storage` that reading and writing text needs. */
export interface TextStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

// The page's storage is looked up inside each call, so that a missing storage (or one that
// throws on access) lands in the same catch as a failing one.
function pageStorage(): TextStorage {
  return globalThis.localStorage;
}

/** The text under `key`, or null when there is none or the storage cannot be read. */
export function readText(key: string, from?: TextStorage): string | null {
  try {
    return (from ?? pageStorage()).getItem(key);
  } catch {
    return null;
  }
}

/** Stores `text` under `key`; false when the storage refused it. */
export function writeText(key: string, text: string, to?: TextStorage): boolean {
  try {
    (to ?? pageStorage()).setItem(key, text);
    return true;
  } catch {
    return false;
  }
}
