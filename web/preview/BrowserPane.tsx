// The embedded browser: a toolbar, the start page or the page in a sandboxed frame. Each mounted
// view keeps its own history and follows every open through the preview store.
import { useEffect, useRef, useState } from "react";
import { ArrowLeft, ArrowRight, ExternalLink, Globe, RotateCw } from "lucide-react";
import { platformUrl } from "../cloud";
import {
  START_PAGE,
  canGoBack,
  canGoForward,
  goBack,
  goForward,
  navigate,
  reload,
  startView,
  typeAddress,
  type BrowserView,
} from "./browserView";
import { openInWindow } from "./openInWindow";
import { CLOUD_SITE_NAME, SEARCH_URL } from "./previewSettings";
import { usePreviewStore } from "./previewStore";

const ICON_BUTTON =
  "qx-iconbtn flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-text-secondary hover:bg-raised hover:text-text-primary disabled:opacity-35 disabled:hover:bg-transparent";

export function BrowserPane() {
  const [view, setView] = useState<BrowserView>(() => startView(usePreviewStore.getState().url, SEARCH_URL));
  // An open made before this view mounted is already its address.
  const seenTick = useRef(usePreviewStore.getState().openTick);
  const openTick = usePreviewStore((state) => state.openTick);
  const openedUrl = usePreviewStore((state) => state.url);

  useEffect(() => {
    if (openTick === seenTick.current || openedUrl === null) return;
    seenTick.current = openTick;
    setView((current) => navigate(current, openedUrl, SEARCH_URL));
  }, [openTick, openedUrl]);

  const onStart = view.address === START_PAGE;
  const openWindow = (given?: string) =>
    void openInWindow(given ?? (onStart ? platformUrl : view.address), view.reload);

  return (
    <div data-browser-view className="flex h-full min-h-0 flex-col">
      <div className="flex h-9 shrink-0 items-center gap-1 border-b border-border px-1.5">
        <button
          type="button"
          aria-label="Back"
          title="Back"
          disabled={!canGoBack(view)}
          onClick={() => setView(goBack)}
          className={ICON_BUTTON}
        >
          <ArrowLeft size={14} />
        </button>
        <button
          type="button"
          aria-label="Forward"
          title="Forward"
          disabled={!canGoForward(view)}
          onClick={() => setView(goForward)}
          className={ICON_BUTTON}
        >
          <ArrowRight size={14} />
        </button>
        <button
          type="button"
          aria-label="Reload"
          title="Reload"
          onClick={() => setView(reload)}
          className={ICON_BUTTON}
        >
          <RotateCw size={14} />
        </button>
        <input
          aria-label="Address"
          value={view.text}
          placeholder="Enter a URL or localhost address…"
          spellCheck={false}
          onChange={(event) => setView((current) => typeAddress(current, event.target.value))}
          onKeyDown={(event) => {
            if (event.key === "Enter") setView((current) => navigate(current, current.text, SEARCH_URL));
          }}
          className="h-7 min-w-0 flex-1 rounded-md border border-border bg-surface px-2 text-xs text-text-primary outline-none focus:border-accent-orange"
        />
        <button
          type="button"
          title="Open in window"
          onClick={() => openWindow()}
          className="flex h-7 shrink-0 items-center gap-1 rounded-md px-2 text-xs text-text-secondary hover:bg-raised hover:text-text-primary"
        >
          <ExternalLink size={13} /> Open in window
        </button>
      </div>
      <div className="relative min-h-0 flex-1">
        {onStart ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center">
            <Globe size={28} className="text-text-dim" />
            <p className="text-sm text-text-secondary">
              Enter a URL above — localhost dev servers preview here, next to your terminals.
            </p>
            <p className="text-xs text-text-dim">Sites that refuse framing open in their own window instead.</p>
            <button
              type="button"
              onClick={() => openWindow(platformUrl)}
              className="mt-2 rounded-md border border-border px-3 py-1.5 text-xs text-text-primary hover:bg-raised"
            >
              Open {CLOUD_SITE_NAME} in a window
            </button>
          </div>
        ) : (
          <iframe
            key={view.reload}
            src={view.address}
            title="Embedded browser"
            sandbox="allow-same-origin allow-scripts allow-forms allow-popups"
            className="absolute inset-0 h-full w-full border-0 bg-white"
          />
        )}
      </div>
    </div>
  );
}
