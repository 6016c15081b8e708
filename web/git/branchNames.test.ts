import { describe, expect, it } from "vitest";
import { WORKTREE_BRANCH_TEMPLATE, resolveBranchName, slugify } from "./branchNames";

describe("slugify", () => {
  const long41 = `${"a".repeat(41)}-${"b".repeat(30)}`;
  const long40 = `${"a".repeat(40)}-${"b".repeat(30)}`;
  it.each([
    ["Fix the login bug!", "fix-the-login-bug"],
    ["Ünïcode ✓", "n-code"],
    ["a".repeat(70), "a".repeat(60)],
    // the last "-" within the first 60 stands at index 41: cut just before it
    [long41, "a".repeat(41)],
    // at index 40: cut at 60 characters
    [long40, `${"a".repeat(40)}-${"b".repeat(19)}`],
    // a cut at 60 that ends on "-" loses it
    [`${"a".repeat(30)}-${"b".repeat(28)}-c-d`, `${"a".repeat(30)}-${"b".repeat(28)}`],
    ["--Hello,  World--", "hello-world"],
    ["!!!", ""],
  ])("%j gives %j", (text, slug) => {
    expect(slugify(text)).toBe(slug);
  });
});

describe("resolveBranchName", () => {
  it.each<[string, Parameters<typeof resolveBranchName>[1], string]>([
    [
      WORKTREE_BRANCH_TEMPLATE,
      { taskSlug: "Fix the login bug!".slice(0, 40), taskId: "task-1" },
      "korvel/fix-the-login-bug",
    ],
    [WORKTREE_BRANCH_TEMPLATE, { taskSlug: "!!!", taskId: "task-lq2x9abc-12" }, "korvel/task-x9abc-12"],
    [WORKTREE_BRANCH_TEMPLATE, { taskSlug: "???", now: 36 * 36 }, "korvel/task-100"],
    [WORKTREE_BRANCH_TEMPLATE, {}, "korvel/{{task_slug}}"],
    ["a//b/{{timestamp}}/", {}, "a/b/0"],
    ["/x/{{task_id}}-{{timestamp}}", { taskId: "t7", now: 1234 }, "x/t7-1234"],
    ["{{task_slug}}/{{task_slug}}", { taskSlug: "Add tests" }, "add-tests/add-tests"],
  ])("%j with %j gives %j", (template, options, name) => {
    expect(resolveBranchName(template, options)).toBe(name);
  });
});
