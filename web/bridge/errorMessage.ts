// The text of an error for the user. Host errors arrive as strings; anything else thrown on the
// way is made readable here. A module of its own, so that code which never reaches the host
// can word its errors without loading the bridge.

export function errorMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
