// The user's dictionary: spoken phrases replaced by how they are written.

export interface DictionaryEntry {
  spoken: string;
  replacement: string;
}

export const DEFAULT_DICTIONARY: readonly DictionaryEntry[] = [
  { spoken: "web hook", replacement: "WebHook" },
  { spoken: "next js", replacement: "Next.js" },
  { spoken: "korvel", replacement: "Korvel" },
];

const PATTERN_CHARACTERS = /[.*+?^${}()|[\]\\]/g;

/**
 * Each entry in order, on the result of the one before: every occurrence of the phrase that
 * stands as whole words, in any letter case, becomes the replacement; the text around it stays.
 */
export function applyDictionary(text: string, dictionary: readonly DictionaryEntry[]): string {
  let result = text;
  for (const { spoken, replacement } of dictionary) {
    if (spoken === "") continue;
    const phrase = new RegExp(`\\b${spoken.replace(PATTERN_CHARACTERS, "\\$&")}\\b`, "gi");
    // A function, so that "$" in a replacement is written as it is.
    result = result.replace(phrase, () => replacement);
  }
  return result;
}
