// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buttonByText, mount, press, unmountAll } from "../testing/dom";
import { PromptCard, type PromptCardProps } from "./PromptCard";

const prompt = { id: "prompt-1", title: "Review", content: "check\rthe diff", tags: ["ops"], createdAt: 1 };

function open(props: Partial<PromptCardProps> = {}) {
  const all: PromptCardProps = {
    prompt,
    position: 9,
    armed: false,
    canInsert: true,
    onEdit: vi.fn(),
    onDelete: vi.fn(),
    onInsert: vi.fn(() => true),
    ...props,
  };
  return mount(<PromptCard {...all} />).host;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const clipboard = (writeText: (text: string) => Promise<void>) =>
  vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });

describe("a prompt card", () => {
  it("rises in no later than 210 ms and shows a lone CR as a line break", () => {
    const card = open().firstElementChild as HTMLElement;
    expect(card.style.animationDelay).toBe("210ms");
    expect(card.textContent).toContain("check\nthe diff");
  });

  it("copies the content and shows Copied for 1.2 s", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    clipboard(writeText);
    const host = open();
    await act(async () => press(buttonByText(host, "Copy")));
    expect(writeText).toHaveBeenCalledWith("check\rthe diff");
    expect(buttonByText(host, "Copied")).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(1200);
    });
    expect(buttonByText(host, "Copy").title).toBe("Copy this prompt");
  });

  it.each([
    ["refuses", () => clipboard(() => Promise.reject(new Error("denied")))],
    ["is missing", () => vi.stubGlobal("navigator", { ...navigator, clipboard: undefined })],
  ])("says Copy failed for 2 s when the clipboard %s", async (_name, arrange) => {
    arrange();
    const host = open();
    await act(async () => press(buttonByText(host, "Copy")));
    expect(buttonByText(host, "Copy failed").title).toBe("The clipboard was unavailable, so nothing was copied");
    act(() => {
      vi.advanceTimersByTime(1999);
    });
    expect(buttonByText(host, "Copy failed")).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(buttonByText(host, "Copy")).toBeTruthy();
  });

  it("marks No terminal for 2 s, and an insert that lands clears the mark", () => {
    let lands = false;
    const host = open({ onInsert: () => lands });
    press(buttonByText(host, "Insert"));
    expect(buttonByText(host, "No terminal")).toBeTruthy();
    lands = true;
    press(buttonByText(host, "No terminal"));
    expect(buttonByText(host, "Insert")).toBeTruthy();
    expect(open({ canInsert: false }).querySelectorAll("button:disabled")).toHaveLength(1);
  });
});
