// The relay request of this page: the cloud service's address and the signed-in token.
import { getAuthToken, loadAuthToken, platformUrl } from "../cloud";
import { createRelay } from "./relay";

export const requestAssistant = createRelay({
  platformUrl,
  fetch: (input, init) => globalThis.fetch(input, init),
  loadAuthToken,
  getAuthToken,
  schedule: (run, ms) => {
    const timer = setTimeout(run, ms);
    return () => clearTimeout(timer);
  },
  logError: (message, error) => console.error(message, error),
});
