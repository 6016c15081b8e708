// The page's confirm() is answered by a native dialog: the shell's page script makes it return
// a promise, although the DOM types still say boolean.
export async function askConfirm(message: string): Promise<boolean> {
  if (typeof window === "undefined") return false;
  const reply: unknown = window.confirm(message);
  const answer: unknown = await reply;
  return answer === true;
}
