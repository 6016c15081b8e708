// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setAuthToken } from "../cloud";
import { buttonByText, byLabel, key, mount, press, typeInto, unmountAll } from "../testing/dom";
import type { RelayHandlers, RelayRequest } from "./relay";

// The relay itself is tested against the fake cloud (relay.test.ts); here the panels drive a
// recorded one, so each test decides what the model answers and when.
const sent: { request: RelayRequest; handlers: RelayHandlers; cancelled: boolean }[] = [];
vi.mock("./index", () => ({
  requestAssistant: (request: RelayRequest, handlers: RelayHandlers) => {
    const entry = { request, handlers, cancelled: false };
    sent.push(entry);
    return () => (entry.cancelled = true);
  },
}));

const { AssistantPanel } = await import("./AssistantPanel");
const { OrlundChat } = await import("./OrlundChat");

beforeEach(() => {
  sent.length = 0;
  localStorage.clear();
  setAuthToken("tok");
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

const field = (host: HTMLElement) => host.querySelector("textarea")!;
function ask(host: HTMLElement, text: string) {
  typeInto(field(host), text);
  key(field(host), "Enter");
}
const answer = (run: () => void) => act(run);

describe("AssistantPanel", () => {
  it("starts in standby, and shows an answer holding markup as its characters", () => {
    const { host } = mount(
      <AssistantPanel getAssistantContext={() => ({ terminalOutput: "$ echo marker\nmarker" })} />,
    );
    expect(host.textContent).toContain("Standby. Tap to activate.");
    press(buttonByText(host, "Activate"));
    ask(host, "what ran?");
    expect(field(host).value).toBe("");
    expect(sent[0]!.request).toMatchObject({
      provider: "anthropic",
      model: "claude-sonnet-4-6",
      messages: [{ role: "user", content: "what ran?" }],
      context: { terminalOutput: "$ echo marker\nmarker" },
    });
    answer(() => {
      sent[0]!.handlers.onToken("<b>bold</b><script>window.ran = 1</script><img src=x onerror=alert(1)>");
      sent[0]!.handlers.onDone();
    });
    const reply = [...host.querySelectorAll("[data-message='Korvel'] [data-message-text]")].at(-1)!;
    expect(reply.textContent).toBe("<b>bold</b><script>window.ran = 1</script><img src=x onerror=alert(1)>");
    expect(host.querySelector("script, img, b")).toBeNull();
    expect(host.textContent).toContain("2. Korvel:");
  });

  it("Stop keeps the text so far, ends the stream and cancels the request", () => {
    const { host } = mount(<AssistantPanel />);
    press(buttonByText(host, "Activate"));
    ask(host, "go");
    answer(() => sent[0]!.handlers.onToken("half an ans"));
    press(byLabel(host, "Stop"));
    expect(sent[0]!.cancelled).toBe(true);
    expect(host.textContent).toContain("half an ans");
    expect(byLabel(host, "Send")).toBeTruthy();
    expect(byLabel(host, "Copy message")).toBeTruthy();
  });

  it("signed out: the notice in the log, the typed text kept, nothing sent", () => {
    setAuthToken(null);
    const { host } = mount(<AssistantPanel />);
    expect(host.textContent).toContain("Connect to Korvel in Settings to enable AI replies");
    press(buttonByText(host, "Activate"));
    expect(field(host).placeholder).toBe("Connect in Settings to chat…");
    ask(host, "still here");
    expect(host.textContent).toContain(
      "⚠ Not connected. Sign in under Settings → Platform Connection to use the Assistant.",
    );
    expect(field(host).value).toBe("still here");
    expect(sent).toHaveLength(0);
  });

  it("stores the chosen model and answers as Orlund for the house model; an error is marked", () => {
    const { host } = mount(<AssistantPanel />);
    press(buttonByText(host, "Activate"));
    const select = byLabel<HTMLSelectElement>(host, "AI model");
    act(() => {
      select.value = "orlund";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(localStorage.getItem("korvel.assistant.model")).toBe("orlund");
    ask(host, "hi");
    expect(sent[0]!.request.provider).toBe("orlund");
    answer(() => sent[0]!.handlers.onError("Orlund is still waking. Give him a few seconds and ask again."));
    expect(host.querySelector("[data-message='Orlund'] [data-message-text]")!.textContent).toBe(
      "⚠ Orlund is still waking. Give him a few seconds and ask again.",
    );
  });

  it("closing the panel cancels its request, and a new panel starts empty", () => {
    const first = mount(<AssistantPanel />);
    press(buttonByText(first.host, "Activate"));
    ask(first.host, "q");
    first.unmount();
    expect(sent[0]!.cancelled).toBe(true);
    const second = mount(<AssistantPanel />);
    expect(second.host.textContent).toContain("Standby. Tap to activate.");
  });
});

describe("OrlundChat", () => {
  it("sends at the deep pace unless the text names one, and keeps the text as typed", () => {
    const { host } = mount(<OrlundChat />);
    expect(host.textContent).toContain("He thinks it through before answering.");
    ask(host, "hello");
    expect(sent[0]!.request).toMatchObject({
      provider: "orlund",
      model: "orlund",
      context: {},
      messages: [{ role: "user", content: "/deep hello" }],
    });
    expect(host.querySelector("[data-message='user']")!.textContent).toBe("hello");
    answer(() => {
      sent[0]!.handlers.onToken("hey");
      sent[0]!.handlers.onDone();
    });
    ask(host, "/fast hi");
    expect(sent[1]!.request.messages).toEqual([
      { role: "user", content: "hello" },
      { role: "assistant", content: "hey" },
      { role: "user", content: "/fast hi" },
    ]);
    answer(() => {
      sent[1]!.handlers.onToken("hi there");
      sent[1]!.handlers.onDone();
    });
    press(buttonByText(host, "Fast"));
    expect(host.textContent).toContain("Quick answers. He skips the deliberation.");
    ask(host, "why");
    expect(sent[2]!.request.messages.at(-1)).toEqual({ role: "user", content: "/fast why" });
  });

  it("shows the thinking count, and the slow hint after 8 s with nothing", () => {
    vi.useFakeTimers();
    const { host } = mount(<OrlundChat />);
    ask(host, "think");
    expect(host.textContent).toContain("Thinking…");
    act(() => {
      vi.advanceTimersByTime(7_999);
    });
    expect(host.textContent).not.toContain("He is on it");
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(host.textContent).toContain(
      "He is on it: thinking, searching the web, or waking after idle. Give him a minute.",
    );
    answer(() => sent[0]!.handlers.onThinking!(1234));
    expect(host.textContent).toContain("Thinking it through… 1,234 characters so far.");
    answer(() => sent[0]!.handlers.onError("quota used up"));
    expect(host.textContent).toContain("quota used up");
    expect(host.textContent).not.toContain("⚠ quota");
  });

  it("Stop drops the empty pending message; closing cancels; signed out keeps the text", () => {
    const { host, unmount } = mount(<OrlundChat />);
    ask(host, "one");
    press(byLabel(host, "Stop"));
    expect(sent[0]!.cancelled).toBe(true);
    expect(host.querySelectorAll("[data-message='assistant']")).toHaveLength(0);
    ask(host, "two");
    unmount();
    expect(sent[1]!.cancelled).toBe(true);

    setAuthToken(null);
    const other = mount(<OrlundChat />);
    expect(other.host.textContent).toContain("Connect to Korvel in Settings to start chatting.");
    ask(other.host, "typed");
    expect(other.host.textContent).toContain(
      "⚠ Not connected. Sign in under Settings → Platform Connection to chat with Orlund.",
    );
    expect(field(other.host).value).toBe("typed");
  });
});
