import { describe, expect, it } from "vitest";
import { promptDraft, promptEditorHint } from "./promptRecords";

describe("the prompt editor", () => {
  it.each([
    ["", "body", "A title is required"],
    ["   ", "body", "A title is required"],
    ["   ", "   ", "A title is required"],
    ["Title", "", "The prompt body is empty"],
    ["Title", " \n\t ", "The prompt body is empty"],
    ["Title", "body", null],
  ])("title %j and content %j: hint %j", (title, content, hint) => {
    expect(promptEditorHint(title, content)).toBe(hint);
  });

  it("saves the title trimmed, the content as typed and the tags without blanks or repeats", () => {
    expect(promptDraft("  Review  ", "\n\n  check the diff\n\n", "ops, review, ops,")).toEqual({
      title: "Review",
      content: "\n\n  check the diff\n\n",
      tags: ["ops", "review"],
    });
    expect(promptDraft("T", "c", " , ,").tags).toEqual([]);
  });
});
