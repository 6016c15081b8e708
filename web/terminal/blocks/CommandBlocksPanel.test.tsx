import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { CommandBlock } from "../../records/commandBlock";
import { blockStatus, foldLabel, startsFolded, telemetryView } from "./blockCardModel";
import { CommandBlocksPanel } from "./CommandBlocksPanel";

const block = (over: Partial<CommandBlock> = {}): CommandBlock => ({
  id: "blk-1-1",
  command: "npm run dev",
  output: "ready\n",
  rawOutput: "ready\r\n",
  state: "done",
  exitCode: 0,
  startedAt: 0,
  endedAt: 1_500,
  telemetry: null,
  ...over,
});

describe("block cards", () => {
  it.each([
    [{ state: "running" as const, exitCode: null }, "running"],
    [{ exitCode: 0 }, "succeeded"],
    [{ exitCode: null }, "unknown"],
    [{ exitCode: 2 }, "failed"],
  ])("%j shows %s", (over, status) => {
    expect(blockStatus(block(over))).toBe(status);
  });

  it("folds output of more than 20 lines", () => {
    const lines = (n: number) => Array.from({ length: n }, (_, i) => `l${i}`).join("\n") + "\n\n";
    expect(startsFolded(lines(20))).toBe(false);
    expect(startsFolded(lines(21))).toBe(true);
    expect(foldLabel(true, lines(21))).toBe("Show output (21 lines)");
    expect(foldLabel(false, lines(3))).toBe("Hide output");
  });

  it("words the telemetry strip", () => {
    expect(
      telemetryView({
        shellCommands: 1,
        steps: [{ label: "Explore", toolUses: 3, tokens: "1.2k" }],
        autoMode: true,
        background: 2,
        working: true,
      }),
    ).toEqual({
      shellCommands: "Ran 1 shell command",
      working: true,
      steps: [{ label: "Explore", toolUses: "· 3 tool uses", tokens: "· 1.2k tokens" }],
      autoMode: "auto mode on (shift+tab to cycle)",
      background: "2 background",
    });
    expect(telemetryView({ shellCommands: 4, steps: [], working: false }).shellCommands).toBe("Ran 4 shell commands");
  });
});

describe("CommandBlocksPanel", () => {
  it("shows the empty state without blocks", () => {
    const html = renderToStaticMarkup(<CommandBlocksPanel blocks={[]} />);
    expect(html).toContain("No command blocks yet");
    expect(html).toContain(
      "Run a command in the terminal and it&#x27;ll appear here as a scannable block — command, output, exit status, and timing.",
    );
  });

  it("shows the host's empty state in place of its plain text", () => {
    const html = renderToStaticMarkup(<CommandBlocksPanel blocks={[]} empty={<p>nothing here</p>} />);
    expect(html).toContain("<p>nothing here</p>");
    expect(html).not.toContain("No command blocks yet");
  });

  it.each([[[]], [[block()]]])("draws the judgement artwork behind %j, tinted and out of the way", (blocks) => {
    const html = renderToStaticMarkup(<CommandBlocksPanel blocks={blocks} />);
    const art = /<div aria-hidden="true" class="([^"]*)" style="([^"]*)"/.exec(html);
    expect(art, html).not.toBeNull();
    const [, classes, style] = art as unknown as [string, string, string];
    expect(classes).toContain("pointer-events-none");
    expect(style).toContain("background:var(--qx-accent-orange)");
    expect(style).toContain("opacity:0.13");
    expect(style).toMatch(/mask:url\(&quot;[^&]*korvel-judgment[^&]*&quot;\) 25% center \/ contain no-repeat/);
    // The artwork comes first, so the content is drawn over it.
    expect(html.indexOf("korvel-judgment")).toBeLessThan(html.indexOf(blocks.length ? "npm run dev" : "No command"));
  });

  it("renders a card with its command, duration, preview button and output", () => {
    const html = renderToStaticMarkup(
      <CommandBlocksPanel
        blocks={[block({ previewUrl: "http://localhost:5173/" }), block({ id: "b2", command: "", exitCode: null })]}
      />,
    );
    expect(html).toContain("npm run dev");
    expect(html).toContain("1.5s");
    expect(html).toContain('aria-label="Open preview" title="Open http://localhost:5173/ in the embedded browser"');
    expect(html).toContain("Hide output");
    expect(html).toContain("(no command captured)");
    expect(html).toContain('title="No command was captured for this block" disabled=""');
    expect(html).toContain('aria-label="finished, exit status unknown"');
  });

  it.each([
    ["output", "ready\n", true],
    ["blank lines", "\n\n\n", false],
    ["spaces and tabs", "  \t \n \u00a0\n", false],
    ["nothing", "", false],
  ])("offers a fold toggle for %s: %s", (_name, output, toggle) => {
    const html = renderToStaticMarkup(<CommandBlocksPanel blocks={[block({ output })]} />);
    expect(html.includes("qx-block-fold")).toBe(toggle);
    expect(html.includes("Hide output")).toBe(toggle);
    expect(html.includes("qx-block-output")).toBe(toggle);
  });

  it.each([
    [
      "a full-screen program",
      { fullScreen: true, output: "" },
      ["Ran full-screen: what it drew on the screen is not kept as output."],
    ],
    [
      "a cut output",
      { outputCut: true, output: "7".repeat(200_000) },
      ["The beginning of this output was dropped: only its last 200,000 characters are kept."],
    ],
    ["a whole output", { output: "all of it\n" }, []],
  ])("tells on the card of %s what it does not show", (_name, fields: Partial<CommandBlock>, notes) => {
    const html = renderToStaticMarkup(<CommandBlocksPanel blocks={[block(fields)]} />);
    expect([...html.matchAll(/<p class="qx-block-note">([^<]*)<\/p>/g)].map((m) => m[1])).toEqual(notes);
    // The command, its duration and exit status stay on the card either way.
    expect(html).toContain("npm run dev");
    expect(html).toContain("1.5s");
  });
});
