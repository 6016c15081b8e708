// Which entries the file tree leaves out: the names never shown, and the rules of a folder's
// ".gitignore" for that folder's own entries. Only patterns for a single name are understood.
import { ALWAYS_HIDDEN } from "../files/paths";

export interface IgnoreRule {
  pattern: string;
  /** A "!" rule: shows again what an earlier rule hid. */
  negate: boolean;
  /** The whole-name match; null when the pattern is matched literally. */
  match: RegExp | null;
}

const REGEXP_SPECIAL = /[.+^${}()|\\]/;

/**
 * "*" is any run of characters but "/", "?" one such character, "[...]" a character class; every
 * other character stands for itself. A pattern that still makes no valid expression (an
 * unclosed class) answers null: it is then compared literally.
 */
export function globToRegExp(pattern: string): RegExp | null {
  let source = "";
  for (const char of pattern) {
    if (char === "*") source += "[^/]*";
    else if (char === "?") source += "[^/]";
    else if (char === "[" || char === "]") source += char;
    else source += REGEXP_SPECIAL.test(char) ? "\\" + char : char;
  }
  try {
    return new RegExp("^" + source + "$");
  } catch {
    return null;
  }
}

export function parseGitignoreRules(text: string): IgnoreRule[] {
  const rules: IgnoreRule[] = [];
  for (const line of text.split(/\r?\n/)) {
    let pattern = line.trim();
    if (pattern === "" || pattern.startsWith("#")) continue;
    const negate = pattern.startsWith("!");
    if (negate) pattern = pattern.slice(1);
    if (pattern.startsWith("/")) pattern = pattern.slice(1);
    pattern = pattern.replace(/\/+$/, "");
    if (pattern.includes("/")) continue; // a path below the folder: not for its own entries
    pattern = pattern.replace(/\\ /g, " ");
    if (pattern !== "") rules.push({ pattern, negate, match: globToRegExp(pattern) });
  }
  return rules;
}

export function ruleMatches(rule: IgnoreRule, name: string): boolean {
  return rule.match ? rule.match.test(name) : rule.pattern === name;
}

/** The last rule that matches decides; a name in ALWAYS_HIDDEN is hidden whatever the rules say. */
export function isTreeHidden(name: string, rules: readonly IgnoreRule[]): boolean {
  if (ALWAYS_HIDDEN.has(name)) return true;
  for (let i = rules.length - 1; i >= 0; i--) {
    const rule = rules[i]!;
    if (ruleMatches(rule, name)) return !rule.negate;
  }
  return false;
}
