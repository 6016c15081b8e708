// Branch names and revisions reach git as positional arguments. A name read from a repository
// or typed by a user could otherwise be taken as an option ("--upload-pack=...") or as a range
// ("a..b"), so every one is checked here before any git run.

const OBJECT_ID = /^[0-9a-f]{4,64}$/i;
// Control characters, blank, and the characters git reserves in ref names: ~ ^ : ? * [ \
const FORBIDDEN_CHARACTER = /[\x00-\x20\x7f~^:?*[\\]/;

/** Why `name` is not a usable ref name, or null when git would accept it as one. */
export function refNameProblem(name: string): string | null {
  if (name === "") return "it is empty";
  if (name.startsWith("-")) return 'it begins with "-"';
  if (FORBIDDEN_CHARACTER.test(name)) return "it contains a blank, a control character or one of ~ ^ : ? * [ \\";
  if (name.includes("..")) return 'it contains ".."';
  if (name.includes("@{")) return 'it contains "@{"';
  if (name === "@") return 'it is "@"';
  if (name.startsWith("/") || name.endsWith("/") || name.includes("//")) return 'it has an empty part between "/"';
  if (name.endsWith(".")) return 'it ends with "."';
  for (const part of name.split("/")) {
    if (part.startsWith(".")) return 'a part of it begins with "."';
    if (part.endsWith(".lock")) return 'a part of it ends with ".lock"';
  }
  return null;
}

export function isObjectId(text: string): boolean {
  return OBJECT_ID.test(text);
}

/** Fails unless `name` is a valid branch name. */
export function checkBranch(name: string): string {
  const problem = refNameProblem(name);
  if (problem !== null) {
    throw new Error(`"${name}" is not a valid branch name (${problem}), so git was not run.`);
  }
  return name;
}

/** Fails unless `rev` is a ref name or a hexadecimal object id. */
export function checkRevision(rev: string): string {
  if (isObjectId(rev)) return rev;
  const problem = refNameProblem(rev);
  if (problem !== null) {
    throw new Error(`"${rev}" is not a valid branch or commit (${problem}), so git was not run.`);
  }
  return rev;
}

/** Fails unless `id` is a hexadecimal object id. */
export function checkObjectId(id: string): string {
  if (!isObjectId(id)) throw new Error(`"${id}" is not a commit id, so git was not run.`);
  return id;
}
