// The coding-agent command-line tools the system knows by name. The order is fixed: the handoff
// dialog lists them in it, and the mail recognises the first entry that matches a command line.

export interface AgentCli {
  /** The program name typed into the shell; also how the tool is recognised in command lines. */
  command: string;
  label: string;
  /** How to install the tool, as a hint for the user. */
  install: string;
  note?: string;
}

const KORVEL_HARNESS_DOWNLOAD_PAGE = "https://korvel.space/download";

/** Where the voice companion app is downloaded, named when it cannot be opened. */
export const KORVEL_VOICE_DOWNLOAD_PAGE = "https://korvel.space/voice";

/** The commands the new-workspace wizard offers as one-click picks, in its order. */
export const QUICK_PICK_COMMANDS: readonly string[] = Object.freeze(["claude", "codex", "agy"]);

const DISPLAY_NAMES: Readonly<Record<string, string>> = Object.freeze({
  claude: "Claude Code",
  codex: "Codex",
  agy: "Antigravity",
  gemini: "Gemini (legacy)",
});

/** The name an agent started with `command` gets unless the user names it. */
export function agentDisplayName(command: string): string {
  return Object.hasOwn(DISPLAY_NAMES, command) ? (DISPLAY_NAMES[command] as string) : command;
}

export const AGENT_CLIS: readonly AgentCli[] = Object.freeze(
  [
    { command: "korvel", label: "Korvel Harness", install: KORVEL_HARNESS_DOWNLOAD_PAGE },
    { command: "claude", label: "Claude Code", install: "npm i -g @anthropic-ai/claude-code" },
    { command: "codex", label: "Codex", install: "npm i -g @openai/codex" },
    { command: "grok", label: "Grok Build", install: "irm https://x.ai/cli/install.ps1 | iex" },
    { command: "gemini", label: "Gemini CLI", install: "npm i -g @google/gemini-cli" },
    { command: "agy", label: "Antigravity", install: "https://antigravity.google/download" },
    { command: "copilot", label: "GitHub Copilot", install: "npm i -g @github/copilot" },
    { command: "droid", label: "Droid", install: "irm https://app.factory.ai/cli/windows | iex" },
    { command: "opencode", label: "OpenCode", install: "npm i -g opencode-ai" },
    { command: "dsh", label: "DeepSeek Harness", install: "npx @deepseek-ai/dsh" },
    { command: "amp", label: "Amp", install: "npm i -g @ampcode/cli" },
    { command: "aider", label: "Aider", install: "pip install aider-chat" },
    {
      command: "cursor-agent",
      label: "Cursor Agent",
      install: "irm 'https://cursor.com/install?win32=true' | iex",
      note: "native Windows unsupported by Cursor; WSL only",
    },
  ].map((entry) => Object.freeze(entry)),
);
