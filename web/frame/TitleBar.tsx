import { useEffect, useState, type MouseEvent } from "react";
import { Minus, Palette, Settings, Square, X } from "lucide-react";
import { isHostAvailable } from "../bridge";
import { frameParts } from "../seams";
import { useEscape, usePopoverPosition } from "./hooks";
import { ThemeGrid } from "./ThemeGrid";
import { closeWindow, minimizeWindow, startDragging, toggleMaximizeWindow } from "./windowControls";

function useSignedIn(): boolean {
  const parts = frameParts();
  const [signedIn, setSignedIn] = useState(() => parts.getAuthToken() !== null);
  useEffect(() => parts.onAuthTokenChange(() => setSignedIn(parts.getAuthToken() !== null)), [parts]);
  return signedIn;
}

function BarButton({
  label,
  onClick,
  danger,
  children,
}: {
  label: string;
  onClick(): void;
  danger?: boolean;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={`titlebar-no-drag qx-iconbtn flex h-7 w-8 items-center justify-center rounded-md text-text-secondary ${
        danger ? "hover:bg-danger/85 hover:text-white" : "hover:bg-raised hover:text-text-primary"
      }`}
    >
      {children}
    </button>
  );
}

export function TitleBar({ onOpenSettings }: { onOpenSettings(): void }) {
  const signedIn = useSignedIn();
  const [themesOpen, setThemesOpen] = useState(false);
  const [popover, shiftStyle] = usePopoverPosition<HTMLDivElement>(themesOpen);
  useEscape(themesOpen, () => setThemesOpen(false));

  // Presses on the bar itself move the window; a double press toggles maximise.
  function press(event: MouseEvent<HTMLDivElement>) {
    if (event.button !== 0 || !isHostAvailable()) return;
    if ((event.target as Element).closest(".titlebar-no-drag")) return;
    if (event.detail === 2) void toggleMaximizeWindow();
    else if (event.detail === 1) void startDragging();
  }

  return (
    <div
      role="banner"
      data-testid="title-bar"
      onMouseDown={press}
      className="titlebar-drag relative z-30 flex h-9 shrink-0 items-center gap-2 border-b border-border bg-surface/80 pl-3 pr-1"
    >
      <span
        className="qx-font-display text-[17px] font-semibold tracking-wide text-accent-text"
        data-testid="product-word"
      >
        Korvel
      </span>
      <span
        className="h-1.5 w-1.5 rounded-full"
        title={signedIn ? "Connected to Korvel" : "Not connected"}
        style={{ background: signedIn ? "var(--qx-success)" : "var(--qx-text-dim)" }}
      />
      <div className="flex-1" />
      <div className="titlebar-no-drag relative flex items-center gap-0.5">
        <BarButton label="Theme" onClick={() => setThemesOpen(!themesOpen)}>
          <Palette size={14} />
        </BarButton>
        <BarButton label="Settings" onClick={onOpenSettings}>
          <Settings size={14} />
        </BarButton>
        <span className="mx-1 h-4 w-px bg-border" />
        <BarButton label="Minimize" onClick={() => void minimizeWindow()}>
          <Minus size={14} />
        </BarButton>
        <BarButton label="Maximize" onClick={() => void toggleMaximizeWindow()}>
          <Square size={12} />
        </BarButton>
        <BarButton label="Close" danger onClick={() => void closeWindow()}>
          <X size={15} />
        </BarButton>
        {themesOpen && (
          <>
            <div className="fixed inset-0 z-40" onMouseDown={() => setThemesOpen(false)} />
            <div
              ref={popover}
              role="dialog"
              aria-label="Theme"
              className="qx-pop-in qx-scroll-thin absolute right-24 top-9 z-50 max-h-[70vh] w-[20rem] overflow-y-auto rounded-xl border border-border bg-surface p-3 shadow-2xl"
              style={shiftStyle}
            >
              <ThemeGrid onPick={() => setThemesOpen(false)} />
            </div>
          </>
        )}
      </div>
    </div>
  );
}
