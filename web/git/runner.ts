// Every git run of the front end goes through the host's `run_git`; this file is the only caller.
import { errorMessage, invoke } from "../bridge";

/** The host's answer to a program run: keys in the host's order. */
export interface CommandOutput {
  stdout: string;
  stderr: string;
  code: number;
  success: boolean;
}

export type GitEnv = Record<string, string>;

export async function runGit(folder: string, args: string[], env?: GitEnv): Promise<CommandOutput> {
  try {
    return await invoke<CommandOutput>("run_git", { cwd: folder, args, env: env ?? null });
  } catch (error) {
    // The bridge rejects with a plain string; callers get an Error like every other failure.
    throw new Error(errorMessage(error), { cause: error });
  }
}

/** The message a failed run is reported with: git's own words, or the operation's sentence. */
export function failureText(out: CommandOutput, fallback: string): string {
  const text = out.stderr.trim();
  return text !== "" ? text : fallback;
}

/** Runs git and fails with the run's message unless it succeeded. */
export async function runGitOrFail(
  folder: string,
  args: string[],
  fallback: (out: CommandOutput) => string,
  env?: GitEnv,
): Promise<CommandOutput> {
  const out = await runGit(folder, args, env);
  if (!out.success) throw new Error(failureText(out, fallback(out)));
  return out;
}
