// Starts a program on a host pseudo terminal; the handle is returned at once and spawns in the
// background. The caller must pass `cols` and `rows`: the host rejects a spawn without them.

import { invoke } from "../../bridge/index";
import { PtyHandle, type PtyOptions } from "./ptyHandle";

export function spawnPty(file: string, args: string | string[] | undefined, options: PtyOptions): PtyHandle {
  return new PtyHandle(invoke, file, args, options);
}
