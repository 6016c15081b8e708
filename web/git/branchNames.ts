// Branch names for agent worktrees, made from a task's text, id and time.

export const WORKTREE_BRANCH_TEMPLATE = "korvel/{{task_slug}}";
export const SLUG_MAX = 60;
// A cut at a "-" this far in keeps whole words without losing most of the slug.
const SLUG_WORD_CUT_AFTER = 40;

export function slugify(text: string): string {
  const slug = text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-/, "")
    .replace(/-$/, "");
  if (slug.length <= SLUG_MAX) return slug;
  let cut = slug.slice(0, SLUG_MAX);
  const lastDash = cut.lastIndexOf("-");
  if (lastDash > SLUG_WORD_CUT_AFTER) cut = cut.slice(0, lastDash);
  return cut.replace(/-+$/, "");
}

export interface BranchNameOptions {
  taskSlug?: string;
  taskId?: string;
  now?: number;
}

export function resolveBranchName(template: string, options: BranchNameOptions = {}): string {
  const { taskSlug, taskId, now } = options;
  let name = template;
  if (taskSlug !== undefined) {
    const fallback = taskId !== undefined ? `task-${taskId.slice(-8)}` : `task-${(now ?? Date.now()).toString(36)}`;
    const slug = slugify(taskSlug);
    name = name.split("{{task_slug}}").join(slug !== "" ? slug : fallback);
  }
  if (taskId !== undefined) name = name.split("{{task_id}}").join(taskId);
  name = name.split("{{timestamp}}").join(now !== undefined ? String(now) : "0");
  while (name.includes("//")) name = name.replace("//", "/");
  if (name.startsWith("/")) name = name.slice(1);
  if (name.endsWith("/")) name = name.slice(0, -1);
  return name;
}
