// Pure path functions: joining, the last segment, the extension and the editor language of a
// path. Both separators are understood, as paths may come from either platform. Nothing here
// reaches the host; the file operations are in fileFunctions.ts.

/** Names that neither the file walk nor the file tree ever shows. */
export const ALWAYS_HIDDEN: ReadonlySet<string> = new Set([
  "node_modules",
  ".git",
  "target",
  "dist",
  ".next",
  ".turbo",
  ".cache",
]);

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

/** The folder holding `path`; the path itself when it has no separator past its first character. */
export function parentFolder(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  return cut <= 0 ? trimmed : trimmed.slice(0, cut);
}

/** `path` without the folder and the separators after it; unchanged when it lies elsewhere. */
export function relativeTo(path: string, folder: string): string {
  if (folder === "" || !path.startsWith(folder)) return path;
  return path.slice(folder.length).replace(/^[\\/]+/, "");
}

/** The file: address of a path, as a drop target reads it from "text/uri-list". */
export function fileUri(path: string): string {
  const slashed = path.replace(/\\/g, "/").replace(/^\//, "");
  // "?" and "#" would start a query or fragment; encodeURI leaves them as they are.
  return "file:///" + encodeURI(slashed).replace(/[?#]/g, (c) => encodeURIComponent(c));
}
