// Text typed into a shell as a word, never as keystrokes: a line break would submit the line,
// and tab, ^C, ^U, escape, DEL or a C1 control would edit or cut it.

export function blankControlCharacters(text: string): string {
  return text.replace(/\r\n|[\x00-\x1f\x7f-\x9f]/g, " ").trim();
}
