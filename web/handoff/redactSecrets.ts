// Secrets that show up in terminal text (keys pasted into a shell, tokens printed by a tool)
// replaced before the text leaves the pane in a brief, the clipboard or the next agent's prompt.

const REPLACEMENTS: readonly (readonly [RegExp, string])[] = [
  // Model-provider secret and restricted keys.
  [/\b(?:sk|rk)-[A-Za-z0-9_-]{16,}/g, "sk-[redacted]"],
  // GitHub's classic tokens: personal, OAuth, user-to-server, server-to-server, refresh.
  [/gh[pousr]_[A-Za-z0-9]{16,}/g, "ghp_[redacted]"],
  // GitHub's fine-grained personal access tokens.
  [/github_pat_[A-Za-z0-9_]{20,}/g, "github_pat_[redacted]"],
  [/xox[abposr]-[A-Za-z0-9-]{10,}/g, "xox-[redacted]"],
  // AWS long-term access key ids.
  [/\bAKIA[0-9A-Z]{16}\b/g, "AKIA[redacted]"],
  // Google OAuth access tokens.
  [/ya29\.[A-Za-z0-9._-]{20,}/g, "ya29.[redacted]"],
  // JSON Web Tokens: the header segment starts with the base64url form of `{"`.
  [/eyJ[A-Za-z0-9_-]{7,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{5,}/g, "[redacted jwt]"],
  [/\b(bearer|authorization)\s+[A-Za-z0-9._~+/-]{16,}=*/gi, "$1 [redacted]"],
  // An assignment to a name that says it holds a secret; a quoted value, in either kind of
  // quotes, loses its quotes with it.
  [
    /((?=[A-Za-z_])\w*(?:KEY|TOKEN|SECRET|PASSWORD|PASSWD|CREDENTIAL)\w*)( *[=:] *)(["']?)[^\s"']{8,}\3/gi,
    "$1$2[redacted]",
  ],
  // A password in an address's user part: scheme://user:password@host.
  [/\b([A-Za-z][A-Za-z0-9+.-]*:\/\/[^\s:/?#@]*):[^\s/?#@]+@/g, "$1:[redacted]@"],
  // The MySQL and MariaDB clients' password given with -p and no space: -phunter2. A lone -p
  // asks for the password; -P is the port.
  [
    /((?<![\w.-])(?:mysql[a-z]*|mariadb(?:-[a-z]+)?)(?![\w-])[^\n]*?[ \t])-p(?:'[^'\n]*'|"[^"\n]*"|[^\s'"]+)/g,
    "$1-p[redacted]",
  ],
];

export function redactSecrets(text: string): string {
  return REPLACEMENTS.reduce((result, [pattern, replacement]) => result.replace(pattern, replacement), text);
}
