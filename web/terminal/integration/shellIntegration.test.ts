import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installShellIntegration, type IntegrationInstallerOptions } from "./integrationInstaller";
import { OutputHold } from "./outputHold";
import { bashHook, dotSourceCommand, powershellLoader, powershellScript, zshHook } from "./shellIntegration";
import { shellProfile } from "./shellProfile";

const NONCE_FILE = "/run/korvel/tmp/korvel-shellint-7-0a1b2c3d4e5f.nonce";
const BASH_HOOK = bashHook(`'${NONCE_FILE}'`);
const ZSH_HOOK = zshHook(`'${NONCE_FILE}'`);

describe("integration scripts", () => {
  it.each([
    ["powershell.exe", powershellScript(`"${NONCE_FILE}"`)],
    ["wsl.exe", BASH_HOOK],
    ["bash", BASH_HOOK],
    ["zsh", ZSH_HOOK],
    ["cmd.exe", null],
    ["fish", null],
  ])("%s gets %#", (shell, script) => {
    expect(shellProfile(shell).hook?.(NONCE_FILE) ?? null).toBe(script);
  });

  it("builds the PowerShell prompt from its parts, with the session's nonce on C and D", () => {
    const script = powershellScript("'C:\\t\\n.nonce'");
    expect(script).toContain(`"$e]133;D;$code;$n$b$e]133;A$b$orig$e]133;B$b$e]133;C;$n$b" }; Clear-Host`);
    expect(script.startsWith("if(-not (Test-Path function:global:__korvel_orig_prompt))")).toBe(true);
    // The nonce is read from its file once, and the file deleted.
    expect(script).toContain(
      "if(-not (Test-Path variable:global:__korvel_nonce)){$global:__korvel_nonce=(Get-Content -Raw -LiteralPath 'C:\\t\\n.nonce' -ErrorAction SilentlyContinue);",
    );
    expect(script).toContain("Remove-Item -LiteralPath 'C:\\t\\n.nonce' -ErrorAction SilentlyContinue}; ");
    expect(script).toContain("$n=$global:__korvel_nonce;");
  });

  it("loads PowerShell's script through base64 of its UTF-8 text", () => {
    const line = powershellLoader("Write-Host 'é'");
    const b64 = /FromBase64String\('([^']+)'\)/.exec(line)?.[1] ?? "";
    expect(line.startsWith("iex ([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String('")).toBe(true);
    expect(line.endsWith("')))")).toBe(true);
    expect(new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)))).toBe("Write-Host 'é'");
    expect(shellProfile("powershell.exe").installLine?.("x")).toBe(powershellLoader("x"));
    expect(shellProfile("bash").installLine?.(BASH_HOOK)).toBe(BASH_HOOK);
  });

  it("doubles single quotes of the dot-sourced path", () => {
    expect(dotSourceCommand("C:\\Users\\o'neil\\Temp\\korvel-shellint-3.ps1")).toBe(
      ". 'C:\\Users\\o''neil\\Temp\\korvel-shellint-3.ps1'",
    );
  });

  // The real shell decides what the typed quoting means: the expanded prompt and its bytes.
  it("bash wraps the prompt's markers in non-printing brackets, and typed twice wraps it once", () => {
    const ps1 = execFileSync(
      "bash",
      [
        "--norc",
        "--noprofile",
        "-c",
        `PS1='$ '; ${BASH_HOOK.replace("; clear", "")}; ${BASH_HOOK.replace("; clear", "")}; printf %s "$PS1"`,
      ],
      { encoding: "utf8" },
    );
    expect(ps1).toBe("\\[\x1b]133;A\x07\\]$ \\[\x1b]133;B\x07\\]");
  });

  it("zsh wraps the prompt's markers in zero-width markers, and typed twice wraps it once", () => {
    const ps1 = execFileSync(
      "zsh",
      [
        "-f",
        "-c",
        `PS1='$ '; ${ZSH_HOOK.replace("; clear", "")}; ${ZSH_HOOK.replace("; clear", "")}; printf %s "$PS1"`,
      ],
      { encoding: "utf8" },
    );
    expect(ps1).toBe("%{\x1b]133;A\x07%}$ %{\x1b]133;B\x07%}");
  });
});

// The real shells run the hook (typed twice, as a retry may) for a nonce file, then play one
// prompt cycle by hand: the markers carry the nonce, the file is gone, and no environment holds it.
describe("the hooks' marker nonce in the real shells", () => {
  const nonce = "0123456789abcdef0123456789abcdef";
  let dir: string;
  let file: string;
  beforeEach(() => {
    dir = fs.mkdtempSync(nodePath.join(os.tmpdir(), "korvel-nonce-"));
    // A path with a blank and a single quote: the hook must take it as one word.
    file = nodePath.join(dir, "it's a korvel-shellint-1.nonce");
    fs.writeFileSync(file, `${nonce}\n`, { mode: 0o600 });
  });
  afterEach(() => fs.rmSync(dir, { recursive: true, force: true }));

  const run = (shell: string, args: string[], script: string) =>
    execFileSync(shell, [...args, script], { encoding: "utf8" });
  const hookOf = (shell: string) => shellProfile(shell).hook!(file).replace("; clear", "");

  it.each([
    ["bash", ["--norc", "--noprofile", "-c"], "false; __korvel_prompt_cmd; printf '%s' \"${PS0@P}\""],
    ["zsh", ["-f", "-c"], "false; __korvel_precmd; __korvel_preexec"],
  ])("%s: D and C carry the nonce, read from the file, which is gone", (shell, args, cycle) => {
    const hook = hookOf(shell);
    const out = run(shell, args, `PS1='$ '; ${hook}; ${hook}; ${cycle}; printf '|%s|' "$(env | grep -c ${nonce})"`);
    expect(out).toBe(`\x1b]133;D;1;${nonce}\x07\x1b]133;C;${nonce}\x07|0|`);
    expect(fs.existsSync(file)).toBe(false);
  });

  it.each(["bash", "zsh", "powershell.exe"])("the %s hook names the file and holds no nonce of its own", (shell) => {
    const hook = shellProfile(shell).hook!(file);
    expect(hook).toContain("korvel-shellint-1.nonce");
    expect(hook).not.toMatch(/[0-9a-f]{16}/);
    expect(hook).not.toContain("KORVEL_BLOCK_NONCE");
  });

  // A prompt command of the user's runs after the hook's and must see the status of the user's
  // command, not that of the hook's printf.
  it.each([
    ["bash", ["--norc", "--noprofile", "-c"], `PROMPT_COMMAND='echo "[$?]"'`, 'false; eval "$PROMPT_COMMAND"'],
    [
      "zsh",
      ["-f", "-c"],
      ":",
      'precmd_functions+=(__user_precmd); __user_precmd() { echo "[$?]"; }; false; for f in $precmd_functions; do $f; done',
    ],
  ])("%s: the user's prompt command still sees $? of the last command", (shell, args, user, cycle) => {
    const out = run(shell, args, `PS1='$ '; ${user}; ${hookOf(shell)}; ${cycle}`);
    expect(out.replace(/\x1b\][^\x07]*\x07/g, "")).toBe("[1]\n");
  });
});

describe("installShellIntegration", () => {
  let dir: string;
  beforeEach(() => {
    vi.useFakeTimers();
    dir = fs.mkdtempSync(nodePath.join(os.tmpdir(), "korvel-int-"));
  });
  afterEach(() => {
    vi.useRealTimers();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  function setUp(shell: string, overrides: Partial<IntegrationInstallerOptions> = {}) {
    const typed: { at: number; text: string }[] = [];
    const state = { seen: false };
    const start = Date.now();
    const installation = installShellIntegration({
      shell,
      paneId: "7",
      nonce: "00112233445566778899aabbccddeeff",
      write: (text) => typed.push({ at: Date.now() - start, text }),
      hasSeenMarkers: () => state.seen,
      tempFolder: async () => dir,
      createNewTextFile: async (path, text) => fs.writeFileSync(path, text, { flag: "wx" }),
      removeFile: async (path) => fs.rmSync(path, { force: true }),
      ...overrides,
    });
    return { typed, state, installation };
  }

  it("a zsh pane without a marker types the hook three times, at 300, 1,800 and 4,500 ms", async () => {
    const { typed, installation } = setUp("zsh");
    await vi.advanceTimersByTimeAsync(10_000);
    const hook = zshHook(`'${installation.noncePath}'`);
    expect(typed).toEqual([300, 1_800, 4_500].map((at) => ({ at, text: `${hook}\r` })));
  });

  it("hands the nonce over in a new file of the temporary folder that the hook names, gone at teardown", async () => {
    const { typed, installation } = setUp("bash");
    await vi.advanceTimersByTimeAsync(300);
    const path = installation.noncePath!;
    expect(nodePath.dirname(path)).toBe(dir);
    expect(nodePath.basename(path)).toMatch(/^korvel-shellint-7-[0-9a-f]{12}\.nonce$/);
    expect(fs.readFileSync(path, "utf8")).toBe("00112233445566778899aabbccddeeff\n");
    expect(typed).toEqual([{ at: 300, text: `${bashHook(`'${path}'`)}\r` }]);
    expect(typed[0]!.text).not.toContain("00112233445566778899aabbccddeeff");
    installation.dispose();
    await vi.advanceTimersByTimeAsync(0);
    expect(fs.existsSync(path)).toBe(false);
  });

  it("types nothing when the nonce's file cannot be made", async () => {
    const { typed } = setUp("bash", { createNewTextFile: () => Promise.reject(new Error("read-only folder")) });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(typed).toEqual([]);
  });

  it("a bash pane whose first attempt is answered by a marker never types the hook again", async () => {
    const { typed, state } = setUp("bash");
    await vi.advanceTimersByTimeAsync(300);
    state.seen = true;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(typed.map((t) => t.at)).toEqual([300]);
  });

  it("cmd.exe gets nothing typed", async () => {
    const { typed, installation } = setUp("cmd.exe");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(typed).toEqual([]);
    expect(installation.scriptPath).toBeNull();
  });

  it("a write that fails is ignored and the next attempt still happens", async () => {
    let calls = 0;
    setUp("bash", {
      write: () => {
        calls += 1;
        if (calls === 1) throw new Error("pty gone");
        return Promise.reject(new Error("later failure"));
      },
    });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toBe(3);
  });

  it("PowerShell writes korvel-shellint-<pane>.ps1 in the temporary folder, dot-sources it, and deletes it at teardown", async () => {
    const { typed, installation } = setUp("powershell.exe");
    await vi.advanceTimersByTimeAsync(300);
    const path = nodePath.join(dir, "korvel-shellint-7.ps1");
    expect(fs.readFileSync(path, "utf8")).toBe(powershellScript(`"${installation.noncePath}"`));
    expect(typed[0]?.text).toBe(`. '${path}'\r`);
    installation.dispose();
    await vi.advanceTimersByTimeAsync(0);
    expect(fs.existsSync(path)).toBe(false);
  });

  it("PowerShell never writes through a file planted at the script's path; it types the base64 loader", async () => {
    const planted = nodePath.join(dir, "korvel-shellint-7.ps1");
    fs.writeFileSync(planted, "planted");
    const { typed, installation } = setUp("powershell.exe");
    await vi.advanceTimersByTimeAsync(300);
    expect(fs.readFileSync(planted, "utf8")).toBe("planted");
    expect(typed[0]?.text).toBe(`${powershellLoader(powershellScript(`"${installation.noncePath}"`))}\r`);
    installation.dispose();
    await vi.advanceTimersByTimeAsync(0);
    expect(fs.existsSync(planted)).toBe(true);
  });
});

describe("OutputHold", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("releases with trimming from the first marker, once", () => {
    const shown: string[] = [];
    const hold = new OutputHold({ show: (t) => shown.push(t) });
    expect(hold.offer("hook line echo\r\n\x1b[H\x1b[2J")).toBe(true);
    hold.offer("\x1b]133;D;0\x07\x1b]133;A\x07$ \x1b]133;B\x07");
    hold.release(true);
    hold.release(false);
    vi.advanceTimersByTime(10_000);
    expect(shown).toEqual(["\x1b]133;D;0\x07\x1b]133;A\x07$ \x1b]133;B\x07"]);
    expect(hold.offer("later")).toBe(false);
  });

  it("shows everything held when no marker came within 5,200 ms", () => {
    const shown: string[] = [];
    const hold = new OutputHold({ show: (t) => shown.push(t) });
    hold.offer("a");
    hold.offer("b");
    // The figure is written out here: a test that read it from the code would follow any change.
    vi.advanceTimersByTime(5_199);
    expect(shown).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(shown).toEqual(["ab"]);
    expect(hold.isActive).toBe(false);
  });
});
