// The host side of the integration installer: the private temporary folder and the script file.

import { invoke } from "../../bridge";
import { tempFolder } from "../../bridge/folders";
import { removeFile } from "../../files/fileFunctions";
import type { IntegrationInstallerOptions } from "./integrationInstaller";

/** Exclusive creation: a file or link already at the path makes the write fail. */
async function createNewTextFile(path: string, text: string): Promise<void> {
  await invoke("plugin:fs|write_text_file", { path, data: text, options: { createNew: true } });
}

export const hostIntegrationFiles: Pick<
  IntegrationInstallerOptions,
  "tempFolder" | "createNewTextFile" | "removeFile"
> = {
  tempFolder,
  createNewTextFile,
  removeFile,
};
