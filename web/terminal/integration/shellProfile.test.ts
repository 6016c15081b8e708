import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { bashHook, powershellLoader, powershellScript, zshHook } from "./shellIntegration";
import { quoteForShell, quotingHoldsLongText, shellProfile } from "./shellProfile";

const TERM = { TERM: "xterm-256color" };
const FILE = "/tmp/korvel-shellint-1-0a1b2c3d4e5f.nonce";
const BASH_HOOK = bashHook(`'${FILE}'`);
const ZSH_HOOK = zshHook(`'${FILE}'`);
const POWERSHELL_SCRIPT = powershellScript(`"${FILE}"`);

describe("shell profiles", () => {
  it.each([
    // setting, file, args, env, quoting, hook, install line, runs a script file, blocks
    ["bash", "/bin/bash", ["-l"], TERM, "posix", BASH_HOOK, BASH_HOOK, false, "posix"],
    ["zsh", "/bin/zsh", ["-l"], TERM, "posix", ZSH_HOOK, ZSH_HOOK, false, "posix"],
    ["wsl.exe", "wsl.exe", [], undefined, "posix", BASH_HOOK, BASH_HOOK, false, "posix"],
    [
      "powershell.exe",
      "powershell.exe",
      ["-NoLogo"],
      undefined,
      "powershell",
      POWERSHELL_SCRIPT,
      powershellLoader(POWERSHELL_SCRIPT),
      true,
      "powershell",
    ],
    ["cmd.exe", "cmd.exe", [], undefined, "cmd", null, null, false, "prompt"],
    // Any other program starts as named, quoted as a posix shell, without a hook.
    ["fish", "fish", [], undefined, "posix", null, null, false, "prompt"],
    ["/usr/local/bin/bash", "/usr/local/bin/bash", [], undefined, "posix", null, null, false, "prompt"],
    ["constructor", "constructor", [], undefined, "posix", null, null, false, "prompt"],
    ["", "", [], undefined, "posix", null, null, false, "prompt"],
  ] as const)("%j", (shell, file, args, env, kind, hook, installLine, scriptFile, blocks) => {
    const profile = shellProfile(shell);
    expect(profile).toMatchObject({ file, args, kind, blocks });
    const script = profile.hook?.(FILE) ?? null;
    expect(script).toBe(hook);
    expect(script === null ? null : profile.installLine?.(script)).toBe(installLine);
    expect(profile.env).toEqual(env);
    expect(profile.runScriptFile !== null).toBe(scriptFile);
    // A shell is cut at its markers exactly when it has a hook to print them.
    expect(profile.blocks === "prompt").toBe(profile.hook === null);
  });

  it("runs PowerShell's script file by dot-sourcing it, its single quotes doubled", () => {
    expect(shellProfile("powershell.exe").runScriptFile?.("C:\\Temp\\o'neil\\k.ps1")).toBe(
      ". 'C:\\Temp\\o''neil\\k.ps1'",
    );
  });

  it("hands out profiles no caller can change for the next one", () => {
    const profile = shellProfile("bash");
    expect(() => (profile.args as string[]).push("-x")).toThrow();
    expect(() => ((profile.env as Record<string, string>).TERM = "dumb")).toThrow();
    expect(shellProfile("bash")).toMatchObject({ args: ["-l"], env: TERM });
  });

  it.each([
    ["posix", true],
    ["powershell", true],
    ["cmd", false],
  ] as const)("a long text in %s quotes goes on the command line: %s", (kind, holds) => {
    expect(quotingHoldsLongText(kind)).toBe(holds);
  });

  // The real shell decides what the quoting means: the argument arrives as the flattened text.
  it.each(["it's", `a "b" $HOME \`c\` \\d`, "x'\"'y", "two\nlines\ttab"])(
    "bash reads the posix quoting of %j as one argument",
    (text) => {
      const out = execFileSync(
        "bash",
        ["--norc", "--noprofile", "-c", `printf '%s|' ${quoteForShell(text, "posix")}`],
        { encoding: "utf8" },
      );
      expect(out).toBe(`${text.replace(/[\n\t]/g, " ")}|`);
    },
  );
});

describe("quoteForShell", () => {
  it.each([
    ["posix", "it's", "'it'\\''s'"],
    ["powershell", 'say "hi" `now` for $HOME', '"say `"hi`" ``now`` for `$HOME"'],
    ["powershell", "a\u201C$(x)\u201D\u201Eb", '"a`\u201C`$(x)`\u201D`\u201Eb"'],
    ["cmd", 'say "hi"', '"say hi"'],
  ] as const)("quotes for %s", (kind, text, quoted) => {
    expect(quoteForShell(text, kind)).toBe(quoted);
  });

  it.each(["posix", "powershell", "cmd"] as const)("blanks every control character for %s", (kind) => {
    // Tab, ^C, ^U, ESC (an arrow key), DEL, CR LF, a lone CR and a C1 control: typed into a
    // shell, each one would act as a keystroke inside the quotes.
    const quoted = quoteForShell("a\tb\x03c\x15d\x1b[De\x7ff\r\ng\rh\x9bi\n", kind);
    expect(quoted).not.toMatch(/[\x00-\x1f\x7f-\x9f]/);
    expect(quoted.slice(1, -1)).toBe("a b c d [De f g h i");
  });
});
