// Which program a pane's shell setting starts, with what arguments and environment, and how an
// agent's command line is quoted for it.

import { integrationScriptFor } from "./shellIntegration";

export type ShellKind = "powershell" | "cmd" | "posix";

export interface ShellProgram {
  file: string;
  args: string[];
  env?: Record<string, string>;
  kind: ShellKind;
}

const PROGRAMS: Record<string, ShellProgram> = {
  "powershell.exe": { file: "powershell.exe", args: ["-NoLogo"], kind: "powershell" },
  "cmd.exe": { file: "cmd.exe", args: [], kind: "cmd" },
  "wsl.exe": { file: "wsl.exe", args: [], kind: "posix" },
  zsh: { file: "/bin/zsh", args: ["-l"], env: { TERM: "xterm-256color" }, kind: "posix" },
  bash: { file: "/bin/bash", args: ["-l"], env: { TERM: "xterm-256color" }, kind: "posix" },
};

export function shellProgram(shell: string): ShellProgram {
  const known = Object.hasOwn(PROGRAMS, shell) ? PROGRAMS[shell] : undefined;
  if (known) return { ...known, args: [...known.args], env: known.env ? { ...known.env } : undefined };
  return { file: shell, args: [], kind: "posix" };
}

export function shellPath(shell: string): string {
  return shellProgram(shell).file;
}

export function shellArgs(shell: string): string[] {
  return shellProgram(shell).args;
}

/** Every shell but cmd.exe (and unknown programs) gets an integration hook. */
export function shellHasIntegration(shell: string): boolean {
  return integrationScriptFor(shell) !== null;
}
