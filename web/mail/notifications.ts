// Desktop notifications. Sending them through the notification plugin is not built yet; until
// then a notification is dropped, as a failing one is.

export function notifyDesktop(_title: string, _body: string, _sound?: string): void {}
