// Build settings of the browser preview (set through the environment of the front end's build).

/** The name of the cloud service's site, on the start page's button that opens it. */
export const CLOUD_SITE_NAME: string =
  (import.meta.env.VITE_KORVEL_CLOUD_SITE_NAME as string | undefined) || "Korvel Cloud";

/** The search engine for typed text that is no address; the query goes in its key "q". */
export const SEARCH_URL: string =
  (import.meta.env.VITE_KORVEL_SEARCH_URL as string | undefined) || "https://duckduckgo.com/";
