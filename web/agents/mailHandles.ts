// An agent's mail handle: the first word of its name, lower-cased and plain, "-" and its place
// among the agents of that word. The roster names every agent pane so; the swarm tells its
// agents their own handles and their teammates' when it starts them.

function handleBase(name: string): string {
  const first = name.trim().split(/\s+/)[0] ?? "";
  return first.toLowerCase().replace(/[^a-z0-9]/g, "") || "agent";
}

/** The handle of each name, in order: the n-th name of a base gets the base, "-" and n. */
export function agentHandles(names: readonly string[]): string[] {
  const seen = new Map<string, number>();
  return names.map((name) => {
    const base = handleBase(name);
    const n = (seen.get(base) ?? 0) + 1;
    seen.set(base, n);
    return `${base}-${n}`;
  });
}

/** "builder" of "builder-2": what an agent writing to its teammate by role or name is likely to use. */
export function handleBaseOf(handle: string): string {
  return handle.replace(/-\d+$/, "");
}
