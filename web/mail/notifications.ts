// Desktop notifications through the host's notification plugin. A notification that cannot be
// shown is dropped: nothing waits for one, and a desktop without a notification server is no
// error of the page's.

import { invoke } from "../bridge";

/** The platform's sound for a notification, told by the web view's user-agent text. */
export function notificationSound(userAgent: string = navigator.userAgent): string {
  if (userAgent.includes("Windows")) return "C:\\Windows\\Media\\Windows Notify.wav";
  if (userAgent.includes("Mac")) return "Ping";
  return "message-new-instant";
}

async function permitted(): Promise<boolean> {
  if (await invoke<boolean>("plugin:notification|is_permission_granted")) return true;
  return (await invoke<string>("plugin:notification|request_permission")) === "granted";
}

/** Shows a notification when permission is granted; settles once done, never rejects. */
export async function notifyDesktop(title: string, body: string, sound?: string): Promise<void> {
  try {
    if (!(await permitted())) return;
    await invoke("plugin:notification|notify", { title, body, ...(sound !== undefined ? { sound } : {}) });
  } catch {
    // dropped, as the failure of a notification is
  }
}
