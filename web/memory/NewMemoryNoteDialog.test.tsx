// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buttonByText, byLabel, key, mount, press, typeInto, unmountAll } from "../testing/dom";

const createNote = vi.hoisted(() => vi.fn());
vi.mock("./memoryFiles", () => ({ createNote }));

const { NewMemoryNoteDialog } = await import("./NewMemoryNoteDialog");

const dialog = () => byLabel(document.body, "New memory note");
const status = () => dialog().querySelector("[data-memory-dialog-status]")!.textContent;

function open() {
  const onClose = vi.fn();
  const onCreated = vi.fn();
  mount(<NewMemoryNoteDialog workingFolder="/w" onClose={onClose} onCreated={onCreated} />);
  return { onClose, onCreated };
}

afterEach(() => {
  unmountAll();
  createNote.mockReset();
});

describe("the new-note dialog", () => {
  it("creates with the trimmed title, the content as typed and clean tags, then closes", async () => {
    createNote.mockResolvedValue({});
    const { onClose, onCreated } = open();
    expect(buttonByText(dialog(), "Create").disabled).toBe(true);
    expect(buttonByText(dialog(), "Create").title).toBe("Add a title to create the note");
    typeInto(byLabel(dialog(), "Title"), "  Plan  ");
    typeInto(byLabel(dialog(), "Markdown content"), "\nSee [[Design]]\n");
    typeInto(byLabel(dialog(), "Tags"), "ops, review, ops,");
    expect(buttonByText(dialog(), "Create").title).toBe("Create this note");
    await act(async () => press(buttonByText(dialog(), "Create")));
    expect(createNote).toHaveBeenCalledWith("/w", "Plan", "\nSee [[Design]]\n", ["ops", "review"]);
    expect(onCreated).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("shows a failed creation's message and stays open with what was typed", async () => {
    createNote.mockRejectedValue('Could not write "/w/.korvelmemory/plan.md": Permission denied. Nothing was written.');
    const { onClose, onCreated } = open();
    typeInto(byLabel(dialog(), "Title"), "Plan");
    await act(async () => press(buttonByText(dialog(), "Create")));
    expect(status()).toBe('Could not write "/w/.korvelmemory/plan.md": Permission denied. Nothing was written.');
    expect(byLabel<HTMLInputElement>(dialog(), "Title").value).toBe("Plan");
    expect(onCreated).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(buttonByText(dialog(), "Create").disabled).toBe(false);
  });

  it.each([
    ["blank fields", "", true],
    ["spaces only", "   ", true],
    ["content typed", "a body", false],
  ])("Escape and the backdrop with %s close it: %s", (_name, content, closes) => {
    const { onClose } = open();
    if (content) typeInto(byLabel(dialog(), "Markdown content"), content);
    key(byLabel(dialog(), "Title"), "Escape");
    press(document.querySelector("[data-memory-dialog-backdrop]")!);
    expect(onClose).toHaveBeenCalledTimes(closes ? 2 : 0);
    press(buttonByText(dialog(), "Cancel"));
    expect(onClose).toHaveBeenCalledTimes(closes ? 3 : 1);
  });
});
