// The message composer's rules: whom it can write to, what its hint says, and where the popover
// stands in the window.

import type { MailAgent } from "../types";

export const COMPOSER_WIDTH = 340;
// The popover opens upwards when the anchor's bottom is this close to the window's bottom.
const ROOM_BELOW = 320;
const EDGE_ROOM = COMPOSER_WIDTH + 8;

/** Every agent of the roster but the writing pane's own. */
export function composerRecipients(agents: readonly MailAgent[], from: MailAgent | undefined): MailAgent[] {
  return agents.filter((agent) => agent.handle !== from?.handle);
}

export function composerHint(recipient: MailAgent | undefined): string {
  if (!recipient) return "Pick who this is for.";
  if (recipient.live) return `Saved to ${recipient.handle}'s folder and handed to it now.`;
  return `${recipient.handle} is not working right now. Saved to its folder and handed over when it is.`;
}

export type ComposerPlacement = { left: number; width: number } & ({ top: number } | { bottom: number });

export function composerPlacement(
  anchor: { left: number; bottom: number },
  view: { width: number; height: number },
): ComposerPlacement {
  const left = Math.min(anchor.left, view.width - EDGE_ROOM);
  if (view.height - anchor.bottom <= ROOM_BELOW)
    return { left, width: COMPOSER_WIDTH, bottom: view.height - (anchor.bottom - 22) };
  return { left, width: COMPOSER_WIDTH, top: anchor.bottom + 4 };
}
