// The xterm.js terminal of a pane, with its fit, search and web-links add-ons, seen through the
// session's `TerminalView`; `newTerminal` makes the terminal itself.
//
// The terminal lives in a shadow root of its pane's element. Each terminal brings style sheets of
// its own (some 800 rules for its colours, and one rewritten at every resize); in the document,
// every such change had the engine rebuild its rules from every terminal's sheets and restyle the
// whole page, so opening or fitting the eighth pane cost several times the first. In a shadow root
// a terminal's sheets concern its own elements only.

import { FitAddon } from "@xterm/addon-fit";
import { SearchAddon } from "@xterm/addon-search";
import { WebLinksAddon } from "@xterm/addon-web-links";
import type { Terminal } from "@xterm/xterm";
import xtermCss from "@xterm/xterm/css/xterm.css?inline";

import { invoke } from "../bridge";
import { handleCopyKey } from "./copyKey";
import { blinkByClock } from "./cursorBlink";
import type { Disposable } from "./pty/listeners";
import type { TerminalView } from "./terminalSession";
import { keyboardTakenOutside } from "./keyboardHolder";
import { newTerminal, type XtermLook } from "./xtermTerminal";
import terminalShadowCss from "./terminalShadow.css?inline";

let sharedSheet: CSSStyleSheet | null = null;

/** The styles of every terminal's shadow root, parsed once and shared by all of them. */
function terminalSheet(): CSSStyleSheet {
  if (!sharedSheet) {
    sharedSheet = new CSSStyleSheet();
    sharedSheet.replaceSync(`${xtermCss}\n${terminalShadowCss}`);
  }
  return sharedSheet;
}

/** A fresh shadow root on `element` holding the element the terminal opens into. */
function terminalMount(element: HTMLElement): HTMLElement {
  // A pane whose shell is started again keeps its element, and an element has one shadow root.
  // The root passes the focus on, so that focusing the element again (a dialog that gives the
  // keyboard back to what had it) puts the keyboard into the terminal.
  const root = element.shadowRoot ?? element.attachShadow({ mode: "open", delegatesFocus: true });
  root.adoptedStyleSheets = [terminalSheet()];
  const mount = element.ownerDocument.createElement("div");
  mount.className = "qx-terminal-mount";
  root.replaceChildren(mount);
  return mount;
}

export type { XtermLook };

// Links open in the user's browser, never inside the application's own window.
function openLink(_event: MouseEvent, uri: string): void {
  invoke("plugin:opener|open_url", { url: uri }).catch((error: unknown) =>
    console.warn("[TERM] could not open the link", uri, error),
  );
}

export class XtermView implements TerminalView {
  readonly terminal: Terminal;
  readonly search: SearchAddon;
  private readonly fitAddon: FitAddon;
  private readonly stopBlink: () => void;
  /** Tells the user a copy of the selection failed; the session's note once it has started. */
  copyFailed: (message: string) => void = (message) => console.warn("[TERM]", message);

  constructor(
    private readonly element: HTMLElement,
    look: XtermLook,
  ) {
    this.terminal = newTerminal(look);
    this.fitAddon = new FitAddon();
    this.search = new SearchAddon();
    this.terminal.loadAddon(this.fitAddon);
    this.terminal.loadAddon(this.search);
    this.terminal.loadAddon(new WebLinksAddon(openLink));
    this.terminal.attachCustomKeyEventHandler((event) =>
      handleCopyKey(event, this.terminal, {
        writeText: (text) => navigator.clipboard.writeText(text),
        failed: (message) => this.copyFailed(message),
      }),
    );
    this.terminal.open(terminalMount(element));
    this.stopBlink = blinkByClock(element);
  }

  setLook(look: XtermLook): void {
    this.terminal.options.theme = look.theme;
    this.terminal.options.fontSize = look.fontSize;
    this.terminal.options.fontFamily = look.fontFamily;
  }

  write(data: string | Uint8Array, parsed?: () => void): void {
    this.terminal.write(data, parsed);
  }

  onInput(listener: (data: string) => void): Disposable {
    return this.terminal.onData(listener);
  }

  focus(): void {
    this.terminal.focus();
  }

  fit(): { cols: number; rows: number } | null {
    // A pane with no size (not laid out yet, or hidden) is left alone rather than shrunk to
    // two columns, which would make its shell rewrap everything.
    if (this.element.clientWidth === 0 || this.element.clientHeight === 0) return null;
    const proposed = this.fitAddon.proposeDimensions();
    if (!proposed || !Number.isFinite(proposed.cols) || !Number.isFinite(proposed.rows)) return null;
    // Narrower columns rewrap long lines into more rows, and the terminal keeps its viewport where
    // it was: a pane that showed its last line would hide the newest rows until its next output.
    const buffer = this.terminal.buffer.active;
    const showedEnd = buffer.viewportY >= buffer.baseY;
    this.fitAddon.fit();
    if (showedEnd) this.terminal.scrollToBottom();
    return { cols: this.terminal.cols, rows: this.terminal.rows };
  }

  /** Measures the characters again, as the page's zoom draws them, and redraws the rows. */
  remeasure(): void {
    // The terminal measures its characters only when its font or the screen's pixel ratio
    // changes. A new page zoom changes neither, and rows drawn by the old measure come out wider
    // than their cells: a full row loses its last characters past the pane's edge.
    const core = (
      this.terminal as unknown as { _core?: { _renderService?: { handleDevicePixelRatioChange?(): void } } }
    )._core;
    core?._renderService?.handleDevicePixelRatioChange?.();
  }

  cursorLine(): string {
    const buffer = this.terminal.buffer.active;
    return buffer.getLine(buffer.baseY + buffer.cursorY)?.translateToString(true) ?? "";
  }

  isVisible(): boolean {
    const element = this.element;
    if (element.clientWidth === 0 || element.clientHeight === 0) return false;
    return typeof element.checkVisibility === "function" ? element.checkVisibility({ visibilityProperty: true }) : true;
  }

  keyboardTakenElsewhere(): boolean {
    return keyboardTakenOutside(this.element);
  }

  dispose(): void {
    this.stopBlink();
    this.terminal.dispose();
  }
}
