// The one check that every line the system types into a terminal on the user's behalf passes.
// A line that fails is never typed: it could run something the user did not ask for (a line
// break submits, "/" "!" "#" start agent commands, "@" pulls files into an agent's context), and
// control characters (which file names may hold) act as keystrokes.

export const MAX_TYPED_LINE_CHARS = 300;

export function isSafeTypedLine(text: string): boolean {
  if (text.length < 1 || text.length > MAX_TYPED_LINE_CHARS) return false;
  if (/[\x00-\x1f\x7f]/.test(text)) return false;
  if (text.includes("@")) return false;
  const first = text.trimStart()[0];
  return first !== "/" && first !== "!" && first !== "#";
}
