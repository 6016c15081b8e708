// saveUnderKorvel over the host: the file functions, the fs plugin's recursive folder creation
// and the host's home folder.

import { homeFolder } from "../bridge/folders";
import { entryKind, makeFolder, pathExists, writeBinaryFile, writeTextFile } from "../files/fileFunctions";
import { joinPath } from "../files/paths";
import {
  checkScratchSubfolder,
  makeScratchSubfolder,
  saveIntoScratchFolder,
  type SavedScratchFile,
  type ScratchFileSystem,
  type WriteOptions,
} from "./scratchFolder";

const hostFiles: ScratchFileSystem = {
  joinPath,
  pathExists,
  writeTextFile,
  writeBinaryFile,
  makeFolder,
  homeFolder,
  entryKind,
};

/**
 * Writes one of the system's own files into the scratch folder ".korvel" of `folder`, or of the
 * home folder when that fails or no folder is given. Fails only when the home folder fails too.
 */
export function saveUnderKorvel(
  name: string,
  content: string | Uint8Array,
  folder?: string,
  options?: WriteOptions,
): Promise<SavedScratchFile> {
  return saveIntoScratchFolder(hostFiles, name, content, folder, options);
}

/** Makes `subfolder` of the scratch folder of `folder`, as `saveUnderKorvel` makes its own, and answers its path. */
export function makeFolderUnderKorvel(folder: string, subfolder: string): Promise<string> {
  return makeScratchSubfolder(hostFiles, folder, subfolder);
}

/**
 * Checks, making nothing, that `subfolder` of the scratch folder of `folder` is still a real
 * folder there, as `makeFolderUnderKorvel` made it; rejects with `ScratchFolderRefused`.
 */
export function checkFolderUnderKorvel(folder: string, subfolder: string): Promise<string> {
  return checkScratchSubfolder(hostFiles, folder, subfolder);
}
