// The project's rules files: the instruction files coding agents read from the repository root,
// found in a working folder and created there from a template.
import { pathExists, writeTextFile } from "../files/fileFunctions";
import { joinPath } from "../files/paths";

export const RULES_FILE_NAMES = [
  "CLAUDE.md",
  "AGENTS.md",
  "GEMINI.md",
  ".cursorrules",
  ".github/copilot-instructions.md",
];

export interface RulesFile {
  name: string;
  path: string;
}

export const RULES_TEMPLATE = [
  "# Project rules for AI agents",
  "",
  "Agents working in this repo read this file automatically. Keep it short —",
  "every line here is context on every run.",
  "",
  "## What this project is",
  "",
  "<one paragraph>",
  "",
  "## Commands",
  "",
  "- Build:",
  "- Test:",
  "",
  "## Conventions",
  "",
  "-",
  "",
  "## Don't",
  "",
  "-",
]
  .map((line) => line + "\n")
  .join("");

export function rulesFilePath(workingFolder: string, name: string): string {
  return name.split("/").reduce(joinPath, workingFolder);
}

/** The rules files that exist in the folder, in the order agents look for them. */
export async function findRulesFiles(workingFolder: string): Promise<RulesFile[]> {
  const found: RulesFile[] = [];
  for (const name of RULES_FILE_NAMES) {
    const path = rulesFilePath(workingFolder, name);
    if (await pathExists(path)) found.push({ name, path });
  }
  return found;
}

/**
 * Writes the template as a new rules file and answers its path. A file of that name that
 * appeared since the folder was looked at is kept as it is and answered instead.
 */
export async function createRulesFile(workingFolder: string, name: string): Promise<string> {
  const path = rulesFilePath(workingFolder, name);
  try {
    await writeTextFile(path, RULES_TEMPLATE, { createNew: true });
  } catch (error) {
    if (!(await pathExists(path))) throw error;
  }
  return path;
}
