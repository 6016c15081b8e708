// Identifiers of the front end's records: the kind, "-", the time in milliseconds since the
// epoch in base 36, "-", and a counter of that kind in decimal that starts at 1 at every
// start. The time keeps identifiers apart across runs, the counter within one millisecond.
// Identifiers are opaque: nothing parses them.

export interface IdCounter {
  value: number;
}

export function createIdCounter(): IdCounter {
  return { value: 0 };
}

/** A maker of identifiers of one kind; kinds that share a counter pass the same one. */
export function createIdMaker(
  kind: string,
  counter: IdCounter = createIdCounter(),
  now: () => number = Date.now,
): () => string {
  return () => {
    counter.value += 1;
    return `${kind}-${now().toString(36)}-${counter.value}`;
  };
}

export const newPaneId = createIdMaker("pane");
export const newTabId = createIdMaker("tab");
export const newPresetId = createIdMaker("preset");
