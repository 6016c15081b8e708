// The terminal feature's parts of the frame: the pane's terminal, its focus registry and the
// input diagnostics. Imported once before the root renders.

import { provideFrameParts, type TerminalPaneProps as FrameTerminalProps } from "../seams";
import { recordInputEvent } from "./inputForensics";
import { focusPaneTerminal } from "./paneRegistries";
import { TerminalPane } from "./TerminalPane";

function FrameTerminalPane({ onFocus, onBlocksChange, ...props }: FrameTerminalProps) {
  return (
    <TerminalPane
      {...props}
      onFocus={() => onFocus()}
      onBlocksChange={(_paneId, snapshot) => onBlocksChange(snapshot.blocks)}
    />
  );
}

provideFrameParts({
  TerminalPane: FrameTerminalPane,
  focusPaneTerminal: (paneId) => void focusPaneTerminal(paneId),
  recordInputEvent: (kind) => recordInputEvent({ type: kind }),
});
