// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { buttonByText, byLabel, key, mount, press, typeInto, unmountAll } from "../../testing/dom";
import type { MailAgent } from "../types";
import { MessageComposer, type MessageComposerProps } from "./MessageComposer";

const agent = (handle: string, paneId: string, live = false): MailAgent => ({
  paneId,
  tabId: "t1",
  handle,
  name: "Claude Code",
  cwd: "/work/project",
  live,
  color: "var(--qx-accent-orange)",
});

const dialog = () => byLabel(document.body, "Send mail to an agent");
const field = () => dialog().querySelector("textarea")!;
const radios = () => [...dialog().querySelectorAll('[role="radio"]')];
const hint = () => buttonByText(dialog(), "Send").parentElement!.querySelector("span")!.textContent;

function open(props: Partial<MessageComposerProps> & { agents: MailAgent[] }) {
  const onSend = vi.fn();
  const onClose = vi.fn();
  const all: MessageComposerProps = { anchor: { left: 40, bottom: 60 }, onSend, onClose, ...props };
  const tree = mount(<MessageComposer {...all} />);
  return {
    onSend,
    onClose,
    rerender: (next: Partial<MessageComposerProps>) => tree.render(<MessageComposer {...all} {...next} />),
  };
}

afterEach(unmountAll);

describe("the message composer", () => {
  it("lists every agent but the pane's own, the first chosen, and takes the focus at once", () => {
    const roster = [agent("claude-1", "p1"), agent("claude-2", "p2", true), agent("codex-1", "p3")];
    open({ agents: roster, from: roster[0] });
    expect(byLabel(dialog(), "Recipient").getAttribute("role")).toBe("radiogroup");
    expect(radios().map((r) => [r.textContent, r.getAttribute("aria-checked")])).toEqual([
      ["claude-2", "true"],
      ["codex-1", "false"],
    ]);
    expect(document.activeElement).toBe(field());
    expect(field().placeholder).toBe("Tell claude-2 what you need…");
    expect(hint()).toBe("Saved to claude-2's folder and handed to it now.");
    expect(buttonByText(dialog(), "Send").title).toBe("Send (Enter)");
    expect(byLabel(dialog(), "Close").title).toBe("Close");
  });

  it("starts with the handle it is given, and the hint follows the chosen agent", () => {
    const roster = [agent("claude-1", "p1"), agent("claude-2", "p2", true), agent("codex-1", "p3")];
    open({ agents: roster, from: roster[0], defaultTo: "codex-1" });
    expect(hint()).toBe("codex-1 is not working right now. Saved to its folder and handed over when it is.");
    press(radios()[0]!);
    expect(radios()[0]!.getAttribute("aria-checked")).toBe("true");
    expect(hint()).toBe("Saved to claude-2's folder and handed to it now.");
  });

  it("with no other agent shows the no-agent text and cannot send", () => {
    const own = agent("claude-1", "p1");
    const { onSend } = open({ agents: [own], from: own });
    expect(dialog().textContent).toContain(
      "No other agent is running. Launch one in another pane and it will show up here.",
    );
    expect(field().placeholder).toBe("Your message");
    expect(hint()).toBe("Pick who this is for.");
    typeInto(field(), "hello");
    key(field(), "Enter");
    expect(buttonByText(dialog(), "Send").disabled).toBe(true);
    expect(onSend).not.toHaveBeenCalled();
  });

  it("sends the trimmed text on Enter; Shift+Enter and blank text send nothing", () => {
    const roster = [agent("claude-1", "p1"), agent("claude-2", "p2")];
    const { onSend } = open({ agents: roster, from: roster[0] });
    typeInto(field(), "   ");
    key(field(), "Enter");
    expect(buttonByText(dialog(), "Send").disabled).toBe(true);
    typeInto(field(), "  run the tests\n");
    key(field(), "Enter", { shiftKey: true });
    expect(onSend).not.toHaveBeenCalled();
    key(field(), "Enter");
    expect(onSend).toHaveBeenCalledWith("claude-2", "run the tests");
    press(buttonByText(dialog(), "Send"));
    expect(onSend).toHaveBeenCalledTimes(2);
  });

  it("never sends to another agent when the chosen one leaves, even when its handle passes to another", () => {
    const roster = [agent("claude-1", "p1"), agent("claude-2", "p2"), agent("claude-3", "p3")];
    const { onSend, rerender } = open({ agents: roster, from: roster[0], defaultTo: "claude-2" });
    typeInto(field(), "for claude-2 only");
    // claude-2's pane closes; the pane after it is renamed claude-2.
    rerender({ agents: [roster[0]!, { ...roster[2]!, handle: "claude-2" }] });
    expect(radios().map((r) => r.getAttribute("aria-checked"))).toEqual(["false"]);
    expect(hint()).toBe("Pick who this is for.");
    expect(buttonByText(dialog(), "Send").disabled).toBe(true);
    key(field(), "Enter");
    expect(onSend).not.toHaveBeenCalled();
  });

  it.each([
    ["Escape in the field", () => key(field(), "Escape")],
    ["Escape after a press inside", () => key(dialog(), "Escape")],
    ["a press outside", () => press(dialog().parentElement!)],
    ["the close button", () => press(byLabel(dialog(), "Close"))],
  ])("closes on %s", (_what, act) => {
    const roster = [agent("claude-1", "p1"), agent("claude-2", "p2")];
    const { onClose } = open({ agents: roster, from: roster[0] });
    press(dialog().querySelector("span")!);
    expect(onClose).not.toHaveBeenCalled();
    act();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stands in the window 340 px wide, above an anchor near the window's bottom", () => {
    Object.assign(window, { innerWidth: 1000, innerHeight: 700 });
    open({ agents: [agent("claude-1", "p1")], anchor: { left: 900, bottom: 650 } });
    const style = dialog().style;
    expect([style.width, style.left, style.bottom, style.top]).toEqual(["340px", "652px", "72px", ""]);
    // In the page itself, not inside the element the pane mounted it in.
    expect(dialog().parentElement!.parentElement).toBe(document.body);
  });
});
