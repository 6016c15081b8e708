// The page's confirm() is answered by a native dialog: the shell's page script makes it return
// a promise, although the DOM types still say boolean.
export async function askConfirm(message: string): Promise<boolean> {
  if (typeof window === "undefined") return false;
  const answer: unknown = await (window.confirm(message) as unknown as Promise<boolean> | boolean);
  return answer === true;
}
