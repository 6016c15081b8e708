// The host's well-known folders, resolved by the host's one folder resolver.

import { invoke } from "./index";

// Directory codes of the path plugin's resolve_directory.
const HOME = 21;
const TEMP = 12;

export function homeFolder(): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", { directory: HOME });
}

/** The host's private temporary folder (mode 0700, inside the application-data folder). */
export function tempFolder(): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", { directory: TEMP });
}
