// A page that refuses to be framed opens in a window of its own, or else in the system browser.
import { invoke } from "../bridge";

export const WINDOW_WIDTH = 1200;
export const WINDOW_HEIGHT = 800;

/** `reloads` is the view's reload counter, which makes the label with the time. */
export async function openInWindow(address: string, reloads: number): Promise<void> {
  const options = {
    label: `browser-${reloads}-${Date.now()}`,
    url: address,
    title: address,
    width: WINDOW_WIDTH,
    height: WINDOW_HEIGHT,
  };
  try {
    await invoke<null>("plugin:webview|create_webview_window", { options });
  } catch {
    await invoke<null>("plugin:opener|open_url", { url: address }).catch(() => {});
  }
}
