// Everything the terminal knows of one shell, in one record: the program a pane's shell setting
// starts (its arguments and environment), the family whose quoting an argument follows, the
// hook that makes the shell mark its prompts and commands and the line that installs it, and
// how its output is cut into command blocks. Callers ask the profile; no other module compares
// shell names.

import { blankControlCharacters } from "../../agents/typedText";
import { bashHook, dotSourceCommand, powershellLoader, powershellScript, zshHook } from "./shellIntegration";

/** The families of shells that quote an argument alike. */
export type ShellKind = "powershell" | "cmd" | "posix";

/**
 * How the shell's output is cut into blocks: at the hook's markers, the command line echoed
 * before C ("posix") or after it ("powershell"); or at the prompt, for a shell without a hook.
 */
export type BlockDialect = "posix" | "powershell" | "prompt";

export interface ShellProfile {
  /** The program started, with its arguments and the environment it adds. */
  readonly file: string;
  readonly args: readonly string[];
  readonly env?: Readonly<Record<string, string>>;
  /** The quoting family of an argument typed into this shell (see `quoteForShell`). */
  readonly kind: ShellKind;
  /**
   * The hook that makes the shell mark its prompts and commands, for the file it takes the
   * session's marker nonce from; null for a shell that has none.
   */
  readonly hook: ((nonceFile: string) => string) | null;
  /** The line typed to install a hook (the hook itself, or a loader of it); null without a hook. */
  readonly installLine: ((hook: string) => string) | null;
  /**
   * Where the hook is first written to a script file of its own: the line that runs that file.
   * Null where the install line is typed as it is.
   */
  readonly runScriptFile: ((path: string) => string) | null;
  readonly blocks: BlockDialect;
}

const POSIX_TERM = { TERM: "xterm-256color" } as const;

const typedAsItIs = (hook: string) => hook;

function profile(fields: ShellProfile): ShellProfile {
  return Object.freeze({
    ...fields,
    args: Object.freeze([...fields.args]),
    ...(fields.env ? { env: Object.freeze({ ...fields.env }) } : {}),
  });
}

// The settings each platform offers (see workspace/settings.ts), by name.
const PROFILES: Readonly<Record<string, ShellProfile>> = {
  "powershell.exe": profile({
    file: "powershell.exe",
    args: ["-NoLogo"],
    kind: "powershell",
    hook: (nonceFile) => powershellScript(quoteForShell(nonceFile, "powershell")),
    installLine: powershellLoader,
    runScriptFile: dotSourceCommand,
    blocks: "powershell",
  }),
  "cmd.exe": profile({
    file: "cmd.exe",
    args: [],
    kind: "cmd",
    hook: null,
    installLine: null,
    runScriptFile: null,
    blocks: "prompt",
  }),
  "wsl.exe": profile({
    file: "wsl.exe",
    args: [],
    kind: "posix",
    hook: (nonceFile) => bashHook(quoteForShell(nonceFile, "posix")),
    installLine: typedAsItIs,
    runScriptFile: null,
    blocks: "posix",
  }),
  zsh: profile({
    file: "/bin/zsh",
    args: ["-l"],
    env: POSIX_TERM,
    kind: "posix",
    hook: (nonceFile) => zshHook(quoteForShell(nonceFile, "posix")),
    installLine: typedAsItIs,
    runScriptFile: null,
    blocks: "posix",
  }),
  bash: profile({
    file: "/bin/bash",
    args: ["-l"],
    env: POSIX_TERM,
    kind: "posix",
    hook: (nonceFile) => bashHook(quoteForShell(nonceFile, "posix")),
    installLine: typedAsItIs,
    runScriptFile: null,
    blocks: "posix",
  }),
};

/** The profile of a pane's shell setting; any other program starts as it is named, without a hook. */
export function shellProfile(shell: string): ShellProfile {
  const known = Object.hasOwn(PROFILES, shell) ? PROFILES[shell] : undefined;
  return (
    known ??
    profile({
      file: shell,
      args: [],
      kind: "posix",
      hook: null,
      installLine: null,
      runScriptFile: null,
      blocks: "prompt",
    })
  );
}

interface Quoting {
  /** Quotes text that holds no control character. */
  quote(flat: string): string;
  /** A long text, such as an agent's system prompt, survives these quotes as one argument. */
  holdsLongText: boolean;
}

// cmd.exe has no escape for a double quote inside double quotes, and expands %NAME% even there,
// so a long text is never trusted to its quoting.
const QUOTING: Readonly<Record<ShellKind, Quoting>> = {
  cmd: { quote: (flat) => `"${flat.replaceAll('"', "")}"`, holdsLongText: false },
  posix: { quote: (flat) => `'${flat.replaceAll("'", "'\\''")}'`, holdsLongText: true },
  // PowerShell also takes the typographic double quotes (U+201C, U+201D, U+201E) as quotes.
  powershell: { quote: (flat) => `"${flat.replace(/["`$\u201C\u201D\u201E]/g, (c) => "`" + c)}"`, holdsLongText: true },
};

/**
 * One argument for a shell of the family. Every control character (line breaks, tab, ^C, ^U,
 * escape, DEL and the C1 range) becomes a blank first: typed into a shell, any of them acts as
 * a keystroke and could cut, submit or rewrite the command line before the quote closes.
 */
export function quoteForShell(text: string, kind: ShellKind): string {
  return QUOTING[kind].quote(blankControlCharacters(text));
}

/** A long text (an agent's system prompt) may go on the command line as one quoted argument. */
export function quotingHoldsLongText(kind: ShellKind): boolean {
  return QUOTING[kind].holdsLongText;
}
