// Pure path functions: joining, the last segment, the extension and the editor language of a
// path. Both separators are understood, as paths may come from either platform. Nothing here
// reaches the host; the file operations are in fileFunctions.ts.

const LANGUAGE_BY_EXTENSION: Readonly<Record<string, string>> = {
  ts: "typescript",
  tsx: "typescript",
  js: "javascript",
  jsx: "javascript",
  mjs: "javascript",
  cjs: "javascript",
  json: "json",
  rs: "rust",
  py: "python",
  go: "go",
  java: "java",
  c: "c",
  h: "c",
  cpp: "cpp",
  hpp: "cpp",
  cs: "csharp",
  rb: "ruby",
  php: "php",
  sh: "shell",
  ps1: "powershell",
  bat: "bat",
  html: "html",
  css: "css",
  scss: "scss",
  md: "markdown",
  markdown: "markdown",
  yml: "yaml",
  yaml: "yaml",
  toml: "ini",
  sql: "sql",
  xml: "xml",
  dockerfile: "dockerfile",
};

export function joinPath(base: string, name: string): string {
  if (base === "") return name;
  const separator = base.includes("\\") && !base.includes("/") ? "\\" : "/";
  return base.replace(/[\\/]+$/, "") + separator + name;
}

/** Begins at a root: "/", a share such as "\\server", or a drive such as "C:\". */
export function isAbsolutePath(path: string): boolean {
  return path.startsWith("/") || path.startsWith("\\") || /^[A-Za-z]:[\\/]/.test(path);
}

/** `path` as it stands when absolute, else taken from `base`. */
export function resolvePath(base: string, path: string): string {
  return isAbsolutePath(path) ? path : joinPath(base, path);
}

export function baseName(path: string): string {
  const segments = path.replace(/[\\/]+$/, "").split(/[\\/]/);
  const last = segments[segments.length - 1] ?? "";
  return last === "" ? path : last;
}

export function extName(path: string): string {
  const base = baseName(path);
  const dot = base.lastIndexOf(".");
  return dot < 0 ? "" : base.slice(dot + 1).toLowerCase();
}

export function languageForPath(path: string): string {
  if (baseName(path).toLowerCase() === "dockerfile") return "dockerfile";
  return LANGUAGE_BY_EXTENSION[extName(path)] ?? "plaintext";
}
