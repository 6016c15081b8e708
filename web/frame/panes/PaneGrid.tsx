import { useEffect, useRef, useState, type ReactNode } from "react";
import { useWorkspaceStore } from "../../workspace/store";
import { gridStyle, layoutById } from "../../workspace/layouts";
import type { CommandBlock } from "../../records/commandBlock";
import type { AssistantContext } from "../../seams";
import oculusUrl from "../../art/oculus.svg";
import { PaneChrome } from "./PaneChrome";
import { isLargestLayout, mountDelayMs } from "./gridLogic";

export interface PaneGridProps {
  tabId: string;
  foreground?: boolean;
  onBlocksChange?(paneId: string, blocks: CommandBlock[]): void;
  getAssistantContext?: () => AssistantContext;
}

// Renders nothing in its cell until its delay has passed; the delay counts once, from mount.
function DelayedMount({ delay, children }: { delay: number; children: ReactNode }) {
  const [mountDelay] = useState(delay);
  const [ready, setReady] = useState(mountDelay <= 0);
  useEffect(() => {
    if (ready) return;
    const timer = setTimeout(() => setReady(true), mountDelay);
    return () => clearTimeout(timer);
  }, [ready, mountDelay]);
  return ready ? children : null;
}

function GridArtwork() {
  const mask = `url("${oculusUrl}") center / contain no-repeat`;
  return (
    <div aria-hidden="true" className="pointer-events-none absolute inset-0 flex items-center justify-center">
      <div
        style={{
          width: "min(72%, 620px)",
          aspectRatio: "1",
          maxHeight: "72%",
          maskImage: "radial-gradient(circle, #000 42%, transparent 66%)",
          WebkitMaskImage: "radial-gradient(circle, #000 42%, transparent 66%)",
        }}
      >
        <div
          className="h-full w-full"
          style={{ background: "var(--qx-accent-orange)", opacity: 0.5, mask, WebkitMask: mask }}
        />
      </div>
    </div>
  );
}

export function PaneGrid({ tabId, foreground = false, onBlocksChange, getAssistantContext }: PaneGridProps) {
  const tab = useWorkspaceStore((state) => state.tabs.find((candidate) => candidate.id === tabId));
  const firstPaneIds = useRef<string[] | null>(null);
  if (tab && tab.panes.length > 0 && firstPaneIds.current === null)
    firstPaneIds.current = tab.panes.map((pane) => pane.id);
  if (!tab) return null;

  const layout = layoutById(tab.layoutId);
  const largest = isLargestLayout(layout.id);
  const focusPane = (paneId: string) => useWorkspaceStore.getState().setActivePaneIn(tabId, paneId);

  return (
    <div className="relative h-full w-full" data-pane-grid={tabId} data-layout={layout.id}>
      <GridArtwork />
      <div
        data-pane-cells
        className="qx-scroll-thin absolute inset-0 overflow-auto"
        style={{ ...gridStyle(layout), gridTemplateRows: undefined }}
      >
        {tab.panes.map((pane) => (
          <div key={pane.id} className="min-h-0 min-w-0" onMouseDown={() => focusPane(pane.id)}>
            <DelayedMount delay={mountDelayMs(pane.id, firstPaneIds.current)}>
              <PaneChrome
                tabId={tabId}
                pane={pane}
                active={pane.id === tab.activePaneId}
                foreground={foreground}
                largest={largest}
                onFocus={() => focusPane(pane.id)}
                {...(onBlocksChange ? { onBlocksChange } : {})}
                {...(getAssistantContext ? { getAssistantContext } : {})}
              />
            </DelayedMount>
          </div>
        ))}
      </div>
    </div>
  );
}
