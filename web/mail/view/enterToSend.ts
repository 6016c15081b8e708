import type { KeyboardEvent } from "react";

/** A text area's key handler: Enter without Shift sends (outside an input method's composing). */
export function enterToSend(send: () => void) {
  return (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send();
  };
}
