// The health watch of a terminal pane: a shell that has printed nothing 10 seconds after it was
// started is taken for dead and respawned, at most twice.

export const DEAD_PTY_MS = 10_000;
const MAX_RESPAWNS = 2;

export type HealthVerdict = "healthy" | "respawn" | "give-up";

export function healthVerdict(input: { bytesReceived: number; respawns: number }): HealthVerdict {
  if (input.bytesReceived > 0) return "healthy";
  return input.respawns >= MAX_RESPAWNS ? "give-up" : "respawn";
}
