// The three views a pane switches between, as the header's buttons and the menu's items show them.
import { Globe, MessagesSquare, SquareTerminal } from "lucide-react";
import type { PaneKind } from "../../records/workspace";

export const PANE_KINDS: readonly { kind: PaneKind; label: string; tooltip: string; Icon: typeof SquareTerminal }[] = [
  { kind: "terminal", label: "Terminal", tooltip: "Terminal", Icon: SquareTerminal },
  { kind: "browser", label: "Preview", tooltip: "Browser preview", Icon: Globe },
  { kind: "thread", label: "Thread", tooltip: "Thread", Icon: MessagesSquare },
];

export const SPLIT_TOOLTIP = "Split this pane";
export const AT_MAXIMUM_TOOLTIP = "This layout is already at its maximum panes";
