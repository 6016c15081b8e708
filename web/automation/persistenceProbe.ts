// Reads one persisted key while the page loads, before anything is mounted, the way the
// workspace store reads its settings. It gives the start-up page a value whose damage the
// persistence warning reports; it never writes, so a damaged text stays until replaced.
import { isRecord, readPersisted, storageKey } from "../workspace/persistence";

export const PROBE_KEY = storageKey("e2e.probe");

export const probeValue: Record<string, unknown> = readPersisted(PROBE_KEY, (v) => (isRecord(v) ? v : null), {});
