import { describe, expect, it } from "vitest";
import { checkBranch, checkObjectId, checkRevision, refNameProblem } from "./refs";

describe("ref names", () => {
  it.each(["main", "korvel/fix-the-login-bug", "feature/a.b", "release-1.2", "HEAD", "origin/main", "v1@2"])(
    "%j is accepted",
    (name) => {
      expect(refNameProblem(name)).toBeNull();
    },
  );

  it.each([
    "",
    "-x",
    "--upload-pack=touch /tmp/x",
    "a..b",
    "a b",
    "a~1",
    "a^",
    "a:b",
    "a?",
    "a*",
    "a[b",
    "a\\b",
    "a@{1}",
    "@",
    "/a",
    "a/",
    "a//b",
    ".a",
    "a/.b",
    "a.lock",
    "a/b.lock/c",
    "a.",
    "a\u0001b",
    "a\u007fb",
  ])("%j is refused", (name) => {
    expect(refNameProblem(name)).not.toBeNull();
  });

  it("says in a sentence what was wrong and that git did not run", () => {
    expect(() => checkBranch("-x")).toThrow(
      '"-x" is not a valid branch name (it begins with "-"), so git was not run.',
    );
  });

  it.each([
    ["0123abcd", true],
    ["0123ABCD".repeat(5), true],
    ["main", true],
    ["abc", true], // three letters read as a ref name
    ["HEAD~1", false],
    ["a..b", false],
  ])("revision %j accepted: %j", (rev, ok) => {
    if (ok) expect(checkRevision(rev)).toBe(rev);
    else expect(() => checkRevision(rev)).toThrow(/not a valid branch or commit/);
  });

  it.each([
    ["deadbeef", true],
    ["main", false],
    ["-1234", false],
    ["xyz0", false],
  ])("object id %j accepted: %j", (id, ok) => {
    if (ok) expect(checkObjectId(id)).toBe(id);
    else expect(() => checkObjectId(id)).toThrow(/not a commit id/);
  });
});
