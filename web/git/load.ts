// The git module is loaded on first use; every caller awaits the same load.
export type GitModule = typeof import("./index");

let loading: Promise<GitModule> | null = null;

export function loadGit(): Promise<GitModule> {
  loading ??= import("./index").catch((error: unknown) => {
    // A failed load (a missing chunk) is tried again by the next caller.
    loading = null;
    throw error;
  });
  return loading;
}
