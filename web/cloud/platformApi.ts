// The cloud client of this page, over the page's token store and the web view's fetch. Loaded
// on first use by what talks to the service.
import { createPlatformClient, hostOf } from "./cloudClient";
import { getAuthToken, loadAuthToken, platformUrl, setAuthToken } from "./index";

export {
  BYOK_PROVIDERS,
  NotConnectedError,
  REQUEST_TIMEOUT_MS,
  type ByokKey,
  type PlatformApi,
  type Project,
  type RemoteAgent,
  type RemoteTask,
  type TaskStatus,
} from "./cloudClient";

export const { platformRequest, platformApi } = createPlatformClient({
  platformUrl,
  loadAuthToken,
  getAuthToken,
  setAuthToken,
  fetch: (address, init) => globalThis.fetch(address, init),
});

/** The service's host, as the messages about it name it. */
export const platformHost = hostOf(platformUrl);
