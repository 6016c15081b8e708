// What a browser view shows and where it has been: the address rules and the view's history.
// Plain data; the pane holds one `BrowserView` per mounted view.

/** The start page's marker: an internal value that is never loaded. */
export const START_PAGE = "korvel:start";

const HAS_WEB_SCHEME = /^https?:\/\//i;
const LOCAL_HOST = /^(?:localhost(?::\d+)?|\d{1,3}(?:\.\d{1,3}){3})(?=$|[:/?#])/i;
const HOST_AND_PORT = /^[A-Za-z0-9_.-]+:\d{2,5}(?:$|\/)/;
const DOTTED_NAME = /\.[A-Za-z0-9_]{2,}(?:$|\/)/;

/**
 * The address for typed or opened text: a web address as it stands, a local server over plain
 * http, a dotted name over https, the start page for blank text, and a web search for the rest.
 */
export function normalizeAddress(text: string, searchUrl: string): string {
  const typed = text.trim();
  if (!typed) return START_PAGE;
  if (HAS_WEB_SCHEME.test(typed)) return typed;
  if (LOCAL_HOST.test(typed) || HOST_AND_PORT.test(typed)) return `http://${typed}`;
  if (DOTTED_NAME.test(typed)) return `https://${typed}`;
  return searchAddress(typed, searchUrl);
}

function searchAddress(query: string, searchUrl: string): string {
  try {
    const url = new URL(searchUrl);
    url.searchParams.set("q", query);
    return url.href;
  } catch {
    return `${searchUrl}?q=${encodeURIComponent(query)}`;
  }
}

export interface BrowserView {
  /** A URL, or START_PAGE. */
  address: string;
  /** The address box's text: "" while the start page shows. */
  text: string;
  /** Recreates the frame whenever it changes. */
  reload: number;
  history: string[];
  position: number;
}

function shown(address: string): string {
  return address === START_PAGE ? "" : address;
}

/** A view at mount: on the address already opened, if any; its history holds only the start page. */
export function startView(opened: string | null, searchUrl: string): BrowserView {
  const address = opened === null ? START_PAGE : normalizeAddress(opened, searchUrl);
  return { address, text: shown(address), reload: 0, history: [START_PAGE], position: 0 };
}

function show(view: BrowserView, address: string, position: number, history = view.history): BrowserView {
  return { address, text: shown(address), reload: view.reload + 1, history, position };
}

/** Goes to typed or opened text; the entries after the current one are dropped. */
export function navigate(view: BrowserView, text: string, searchUrl: string): BrowserView {
  const address = normalizeAddress(text, searchUrl);
  const history = [...view.history.slice(0, view.position + 1), address];
  return show(view, address, history.length - 1, history);
}

export function canGoBack(view: BrowserView): boolean {
  return view.position > 0;
}

export function canGoForward(view: BrowserView): boolean {
  return view.position < view.history.length - 1;
}

export function goBack(view: BrowserView): BrowserView {
  if (!canGoBack(view)) return view;
  return show(view, view.history[view.position - 1] ?? START_PAGE, view.position - 1);
}

export function goForward(view: BrowserView): BrowserView {
  if (!canGoForward(view)) return view;
  return show(view, view.history[view.position + 1] ?? START_PAGE, view.position + 1);
}

export function reload(view: BrowserView): BrowserView {
  return { ...view, reload: view.reload + 1 };
}

export function typeAddress(view: BrowserView, text: string): BrowserView {
  return { ...view, text };
}
