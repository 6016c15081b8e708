import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { RightRail } from "./RightRail";

// The rail as a user first sees it: the command-blocks panel of a pane that ran nothing yet.
const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/&#x27;/g, "'");

describe("the rail's command-blocks panel", () => {
  it("shows the panel's own sentence in the shared empty state, over the panel's artwork", () => {
    const html = renderToStaticMarkup(<RightRail blocks={[]} onClose={() => {}} />);
    expect(text(html)).toContain("No command blocks yet");
    expect(text(html)).toContain(
      "Run a command in the terminal and it'll appear here as a scannable block — command, output, exit status, and timing.",
    );
    expect(html).toContain("korvel-judgment");
    // The shared empty state's look, not the panel's plain fallback.
    expect(html).toContain("qx-aura");
    expect(html).not.toContain("qx-empty-state");
  });
});
