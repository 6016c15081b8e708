// The page's cloud client, loaded on first use by the stores that talk to the service.
import type { PlatformApi } from "../cloud/cloudClient";

export const loadPageApi = (): Promise<PlatformApi> =>
  import("../cloud/platformApi").then((module) => module.platformApi);
