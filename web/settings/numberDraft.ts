// What a number field's typed draft commits to: a number clamped to the range, or null when the
// field should simply show the stored value again.

export function committedNumber(draft: string, min: number, max: number): number | null {
  const text = draft.trim();
  if (text === "") return null;
  // Number() reads the whole text, where parseFloat would take "12abc" as 12.
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  return Math.min(max, Math.max(min, value));
}
