// A stand-in for the host's "fs" plugin in front-end tests: the same commands and argument
// names, carried out with node:fs on a real folder. It refuses unknown commands and keys, so
// a wrapper that sends the wrong shape fails here as it would against the host.

import * as fs from "node:fs/promises";

type Args = Record<string, unknown> | Uint8Array | ArrayBuffer | undefined;

const KEYS: Record<string, string[]> = {
  read_dir: ["path", "options"],
  read_file: ["path", "options"],
  read_text_file: ["path", "options"],
  write_text_file: ["path", "data", "options"],
  write_file: ["path", "data", "options"],
  exists: ["path", "options"],
  remove: ["path", "options"],
  mkdir: ["path", "options"],
  rename: ["oldPath", "newPath", "options"],
};

export class NodeFsHost {
  readonly calls: { cmd: string; path: string }[] = [];

  async invoke(cmd: string, args: Args): Promise<unknown> {
    const command = cmd.startsWith("plugin:fs|") ? cmd.slice("plugin:fs|".length) : null;
    if (command === null || !(command in KEYS)) throw `Command ${cmd} not found`;
    let record: Record<string, unknown>;
    let bytes: Uint8Array | null = null;
    if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
      if (command !== "write_file")
        throw `command ${command} expected a value for key path but the IPC call used a bytes payload`;
      const all = args instanceof Uint8Array ? args : new Uint8Array(args);
      const newline = all.indexOf(0x0a);
      if (newline < 0) throw "command write_file got bytes without its arguments line";
      record = JSON.parse(new TextDecoder().decode(all.subarray(0, newline))) as Record<string, unknown>;
      bytes = all.subarray(newline + 1);
    } else {
      record = args ?? {};
    }
    for (const key of Object.keys(record))
      if (!KEYS[command]!.includes(key)) throw `test host: unexpected key ${key} for ${command}`;
    // The plugin's rename refuses a target that stands already, unless it is the source itself.
    if (command === "rename") return this.rename(record.oldPath, record.newPath);
    const path = record.path;
    if (typeof path !== "string") throw `command ${command} missing required key path`;
    // The plugin resolves no path against a working folder: a relative one is refused there, and
    // here it would land in the test runner's own folder.
    if (!path.startsWith("/")) throw `The path "${path}" is not absolute.`;
    this.calls.push({ cmd: command, path });
    const options = record.options as { recursive?: boolean; createNew?: boolean } | undefined;
    const recursive = options?.recursive === true;
    // The plugin's createNew: the file is created, or the write fails when one exists.
    const flag = options?.createNew === true ? "wx" : "w";
    try {
      switch (command) {
        case "read_dir": {
          const entries = await fs.readdir(path, { withFileTypes: true });
          return entries.map((e) => ({
            name: e.name,
            isDirectory: e.isDirectory(),
            isFile: e.isFile(),
            isSymlink: e.isSymbolicLink(),
          }));
        }
        case "read_file":
          return Array.from(await fs.readFile(path));
        case "read_text_file":
          return await fs.readFile(path, "utf8");
        case "write_text_file":
          if (typeof record.data !== "string") throw "invalid args `data` for command `write_text_file`";
          await fs.writeFile(path, record.data, { flag });
          return null;
        case "write_file":
          await fs.writeFile(path, bytes ?? Uint8Array.from(record.data as number[]), { flag });
          return null;
        case "exists":
          try {
            await fs.lstat(path);
            return true;
          } catch {
            return false;
          }
        case "remove":
          await fs.rm(path, { recursive });
          return null;
        case "mkdir":
          await fs.mkdir(path, { recursive });
          return null;
      }
    } catch (error) {
      throw typeof error === "string" ? error : `Could not ${command} "${path}": ${(error as Error).message}`;
    }
    return null;
  }

  private async rename(from: unknown, to: unknown): Promise<null> {
    if (typeof from !== "string" || typeof to !== "string") throw "command rename missing required key oldPath";
    this.calls.push({ cmd: "rename", path: from });
    const [source, target] = await Promise.all([fs.lstat(from).catch(() => null), fs.lstat(to).catch(() => null)]);
    if (target && !(source && source.dev === target.dev && source.ino === target.ino))
      throw `Could not rename "${from}" to "${to}": "${to}" already exists. Nothing was changed.`;
    await fs.rename(from, to);
    return null;
  }
}
