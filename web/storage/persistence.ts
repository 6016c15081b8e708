// How front-end stores keep their state across restarts: JSON text in local storage under
// keys that begin "korvel.", read through a shape check. A damaged value is copied to the
// key with ".corrupt" appended and replaced by the store's default; the first persistence
// failure of a page load is logged and shown once in the warning banner.

import { readText, writeText } from "./textStorage";

const STORAGE_PREFIX = "korvel.";

export function storageKey(name: string): string {
  return STORAGE_PREFIX + name;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function asArray(value: unknown): unknown[] | null {
  return Array.isArray(value) ? value : null;
}

/** Answers the value to use, or null/undefined to reject what was stored. */
export type PersistValidator<T> = (value: unknown) => T | null | undefined;

const SERIALIZE_FAILED = "Could not serialize local data to save it.";
const STORAGE_UNAVAILABLE = "Local storage is full or unavailable — recent changes may not persist.";

function corruptMessage(key: string, backedUp: boolean): string {
  return backedUp
    ? `Corrupt local data for "${key}" was reset (backed up to ${key}.corrupt).`
    : `Corrupt local data for "${key}" was reset (no backup could be made).`;
}

export function readPersisted<T>(key: string, validate: PersistValidator<T>, fallback: T): T {
  const text = readText(key);
  if (text === null) return fallback;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    backUpDamaged(key, text);
    return fallback;
  }
  let valid: T | null | undefined;
  try {
    valid = validate(parsed);
  } catch {
    valid = undefined; // a validator that throws rejects the value
  }
  if (valid === null || valid === undefined) {
    backUpDamaged(key, text);
    return fallback;
  }
  return valid;
}

export function writePersisted(key: string, value: unknown): void {
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    raisePersistWarning(SERIALIZE_FAILED);
    return;
  }
  if (text === undefined) return;
  if (!writeText(key, text)) raisePersistWarning(STORAGE_UNAVAILABLE);
}

// The backup is written before the warning, so the warning names a backup only when one exists.
function backUpDamaged(key: string, text: string): void {
  const backedUp = writeText(key + ".corrupt", text);
  raisePersistWarning(corruptMessage(key, backedUp));
}

// One warning per page load.
let warned = false;
let listener: ((message: string) => void) | null = null;
let pending: string | null = null;

function deliver(to: (message: string) => void, message: string): void {
  try {
    to(message);
  } catch {
    // The banner failing must not break the store that raised the warning.
  }
}

function raisePersistWarning(message: string): void {
  if (warned) return;
  warned = true;
  console.warn("[persist] " + message);
  if (!listener) {
    pending = message;
    return;
  }
  deliver(listener, message);
}

/** Registers the one listener that shows warnings; a later call replaces it. */
export function setPersistWarningListener(next: (message: string) => void): void {
  listener = next;
  if (pending !== null) {
    const message = pending;
    pending = null;
    deliver(next, message);
  }
}
