// When the settings dialog may close: at once with nothing typed and unsaved, otherwise only
// when the user agrees to drop what they typed.

export const DISCARD_QUESTION = "Discard the key you have not saved yet?";

export async function mayClose(
  unsavedKeys: ReadonlySet<string>,
  confirm: (question: string) => Promise<boolean>,
): Promise<boolean> {
  if (unsavedKeys.size === 0) return true;
  return confirm(DISCARD_QUESTION);
}
