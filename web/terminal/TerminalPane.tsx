// The terminal of one pane: an xterm.js terminal bound to a shell session for as long as the
// pane id lives. Output goes straight from the session to the terminal, never through a store.

import { useEffect, useRef, type CSSProperties, type DragEvent } from "react";

import { saveUnderKorvel } from "../agents/saveUnderKorvel";
import { artClock } from "../art/artClock";
import { themeOrDefault } from "../theme";
import { useWorkspaceStore } from "../workspace/store";
import type { AgentConfig } from "../records/workspace";
import { TERMINAL_ELEMENT_CLASS } from "../records/editable";
import type { BlockSnapshot } from "../records/commandBlock";
import { droppedText } from "./dropRouting";
import { installInputForensics } from "./inputForensics";
import { hostIntegrationFiles } from "./integration/integrationHost";
import { onPageZoom } from "./pageZoom";
import { sendPaneInput } from "./paneRegistries";
import { pasteImage } from "./pasteImage";
import { spawnPty } from "./pty/pty";
import { terminalTheme } from "./terminalOptions";
import { TerminalSession } from "./terminalSession";
import { terminalStarts } from "./terminalStarts";
import { XtermView, type XtermLook } from "./xtermView";
import "./terminalPane.css";

if (typeof window !== "undefined") installInputForensics();

export interface TerminalPaneProps {
  paneId: string;
  cwd?: string;
  agentConfig?: AgentConfig;
  respawns?: number;
  active?: boolean;
  foreground?: boolean;
  cursorColor?: string;
  onFocus?: (paneId: string) => void;
  onBlocksChange?: (paneId: string, snapshot: BlockSnapshot) => void;
}

interface LookSettings {
  themeName: string;
  fontSize: number;
  fontFamily: string;
}

function lookOf(settings: LookSettings, cursorColor?: string): XtermLook {
  return {
    fontFamily: settings.fontFamily,
    fontSize: settings.fontSize,
    theme: terminalTheme(themeOrDefault(settings.themeName).terminal, cursorColor),
  };
}

// The terminal's ground, its theme's background, for its shadow root's styles to lay under the
// whole terminal (see terminalShadow.css).
function groundStyle(themeName: string, cursorColor?: string): CSSProperties {
  const ground = terminalTheme(themeOrDefault(themeName).terminal, cursorColor).background;
  return { "--qx-terminal-ground": ground } as CSSProperties;
}

export function TerminalPane(props: TerminalPaneProps) {
  const { paneId, active = false, foreground = false, cursorColor } = props;
  const hostRef = useRef<HTMLDivElement>(null);
  const innerRef = useRef<HTMLDivElement>(null);
  const sessionRef = useRef<TerminalSession | null>(null);
  const viewRef = useRef<XtermView | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const themeName = useWorkspaceStore((state) => state.themeName);
  const fontSize = useWorkspaceStore((state) => state.fontSize);
  const fontFamily = useWorkspaceStore((state) => state.fontFamily);

  // The session belongs to the pane id: a new id (a respawn) starts a fresh shell. The rest of
  // the pane's properties are read when the session starts. Opening the terminal and starting
  // its shell each wait in the page's queue of start-ups (see `terminalStarts`).
  useEffect(() => {
    const host = hostRef.current;
    const inner = innerRef.current;
    if (!host || !inner) return;
    let view: XtermView | null = null;
    let session: TerminalSession | null = null;
    let observer: ResizeObserver | null = null;

    // Capture phase: an image paste must be taken before the terminal pastes its (empty) text.
    const onPaste = (event: ClipboardEvent) => {
      const pasteInto = session;
      if (!pasteInto) return;
      void pasteImage(event, {
        cwd: latest.current.cwd,
        now: Date.now,
        save: (name, bytes, folder) => saveUnderKorvel(name, bytes, folder),
        inject: (text) => sendPaneInput(paneId, text),
        note: (text) => pasteInto.note(text),
      });
    };

    // The terminal is fitted to its pane in the task that opens it: a fit later, once the
    // terminal has rows and styles of its default size, builds them all again and has the page
    // restyle and lay itself out for it, a long task of its own for every pane that starts.
    const openView = () => {
      view = new XtermView(inner, lookOf(useWorkspaceStore.getState(), latest.current.cursorColor));
      viewRef.current = view;
      try {
        view.fit();
      } catch {
        // A pane that cannot be fitted yet is fitted when its shell starts.
      }
    };
    const startSession = () => {
      if (!view) return;
      const settings = useWorkspaceStore.getState();
      const { cwd, agentConfig, respawns = 0 } = latest.current;
      const started = new TerminalSession({
        paneId,
        cwd,
        agentConfig,
        respawns,
        shell: settings.shell,
        view,
        spawn: (file, args, options) => spawnPty(file, args, options),
        respawnPane: (id) => useWorkspaceStore.getState().respawnPane(id),
        isActive: () => latest.current.active ?? false,
        onBlocksChange: (id, snapshot) => latest.current.onBlocksChange?.(id, snapshot),
        onFlooding: (until) => artClock().giveWayUntil(until),
        integrationFiles: hostIntegrationFiles,
      });
      session = started;
      sessionRef.current = started;
      view.copyFailed = (message) => started.note(message);
      started.start();
      observer = new ResizeObserver(() => started.fit());
      observer.observe(inner);
      host.addEventListener("paste", onPaste, true);
    };
    const steps = [terminalStarts.enqueue(openView), terminalStarts.enqueue(startSession)];

    return () => {
      for (const step of steps) step.cancel();
      host.removeEventListener("paste", onPaste, true);
      observer?.disconnect();
      session?.dispose();
      view?.dispose();
      if (session && sessionRef.current === session) sessionRef.current = null;
      if (view && viewRef.current === view) viewRef.current = null;
    };
  }, [paneId]);

  useEffect(() => {
    const view = viewRef.current;
    if (!view) return;
    view.setLook(lookOf({ themeName, fontSize, fontFamily }, cursorColor));
    sessionRef.current?.fit();
  }, [themeName, fontSize, fontFamily, cursorColor]);

  // A new page zoom draws the same rows at another scale: the terminal measures its characters in
  // the zoomed layout, then fits its rows and columns to the pane again.
  useEffect(() => {
    let frame = 0;
    const stop = onPageZoom(() => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        viewRef.current?.remeasure();
        sessionRef.current?.fit();
      });
    });
    return () => {
      stop();
      cancelAnimationFrame(frame);
    };
  }, []);

  useEffect(() => {
    if (!active) return;
    sessionRef.current?.focus();
    if (!foreground) return;
    const frame = requestAnimationFrame(() => sessionRef.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [active, foreground]);

  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    const data = event.dataTransfer;
    sessionRef.current?.drop(droppedText({ getData: (format) => data.getData(format) }));
  };

  return (
    <div
      ref={hostRef}
      data-pane-id={paneId}
      className={`qx-terminal-host${active ? " qx-terminal-active" : ""}`}
      onMouseDown={() => {
        latest.current.onFocus?.(paneId);
        sessionRef.current?.focus();
      }}
      onDragOver={(event) => event.preventDefault()}
      onDrop={onDrop}
    >
      <div ref={innerRef} className={TERMINAL_ELEMENT_CLASS} style={groundStyle(themeName, cursorColor)} />
    </div>
  );
}
