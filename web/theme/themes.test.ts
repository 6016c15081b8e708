import { describe, expect, it } from "vitest";
import { contrastRatio, luminance, mixColor, readableShade } from "./contrast";
import { shadeColor } from "./shadeColor";
import { THEMES } from "./themeRecords";
import {
  BODY_TEXT_CONTRAST,
  DEFAULT_THEME_NAME,
  THEME_NAMES,
  applyTheme,
  accentTextGrounds,
  themeOrDefault,
  textGrounds,
  themesByName,
} from "./themes";

// Hue in degrees of a #rrggbb colour (HSL), for telling a shade of a colour from another colour.
function hue(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16) / 255) as [number, number, number];
  const max = Math.max(r, g, b);
  const span = max - Math.min(r, g, b);
  if (span === 0) return 0;
  const h = max === r ? ((g - b) / span) % 6 : max === g ? (b - r) / span + 2 : (r - g) / span + 4;
  return (h * 60 + 360) % 360;
}
const hueDistance = (a: number, b: number) => Math.min(Math.abs(a - b), 360 - Math.abs(a - b));

describe("contrast arithmetic", () => {
  it.each([
    ["#000000", "#ffffff", 21],
    ["#ffffff", "#ffffff", 1],
    ["#777777", "#ffffff", 4.48],
    ["#ff0000", "#000000", 5.25],
    ["#4d5560", "#121114", 2.5],
  ])("rates %s on %s at %d:1", (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 1);
    expect(contrastRatio(b, a)).toBeCloseTo(ratio, 1);
  });

  it("lays a translucent colour over a ground", () => {
    expect(mixColor("#ff0000", "#000000", 0.2)).toBe("#330000");
    expect(mixColor("#ffffff", "#000000", 0.5)).toBe("#808080");
    expect(mixColor("#123456", "#abcdef", 1)).toBe("#123456");
  });

  it("keeps a colour that already reads, and shades one that does not only as far as needed", () => {
    expect(readableShade("#ff6b35", ["#0a0a0f"], 4.5, true)).toBe("#ff6b35");
    const lifted = readableShade("#7c4a4a", ["#0b0d0c", "#171b19"], 4.5, true);
    expect(contrastRatio(lifted, "#171b19")).toBeGreaterThanOrEqual(4.5);
    expect(contrastRatio(shadeColor("#7c4a4a", 0), "#171b19")).toBeLessThan(4.5);
    // One step less would not read.
    const steps = [...Array(101).keys()].find((n) => shadeColor("#7c4a4a", n / 100) === lifted)!;
    expect(contrastRatio(shadeColor("#7c4a4a", (steps - 1) / 100), "#171b19")).toBeLessThan(4.5);
    const darkened = readableShade("#d2691e", ["#f5f5f0", "#ececec"], 4.5, false);
    expect(contrastRatio(darkened, "#ececec")).toBeGreaterThanOrEqual(4.5);
    expect(hueDistance(hue(darkened), hue("#d2691e"))).toBeLessThan(2);
  });
});

describe("shadeColor", () => {
  it.each([
    ["#abc", 0.5, "#d5dde6"],
    ["abc", 0.5, "#d5dde6"],
    ["#ff6b35", -0.5, "#80361b"],
    ["#1a1a1a", -0.2, "#151515"],
    ["#1a1a1f", 0.35, "#6a6a6d"],
    ["#123456", 0, "#123456"],
    ["#123456", 1, "#ffffff"],
    ["#123456", -1, "#000000"],
    ["#FF0000", 0.5, "#ff8080"],
  ])("shades %s by %d to %s", (colour, amount, expected) => {
    expect(shadeColor(colour, amount)).toBe(expected);
  });
});

describe("theme table", () => {
  it("holds twenty dark themes, then five light ones, with unique names", () => {
    expect(THEME_NAMES).toHaveLength(25);
    expect(new Set(THEME_NAMES).size).toBe(25);
    expect(THEMES.slice(0, 20).every((t) => t.kind === "dark")).toBe(true);
    expect(THEMES.slice(20).every((t) => t.kind === "light")).toBe(true);
    expect(THEME_NAMES[0]).toBe(DEFAULT_THEME_NAME);
    expect(THEME_NAMES.slice(20)).toEqual(["Paper", "Chalk", "Solar", "Arctic", "Ivory"]);
  });

  it("writes every colour as lower-case #rrggbb", () => {
    for (const record of THEMES) {
      const colours = [
        record.bg,
        record.surface,
        record.raised,
        record.border,
        record.accent,
        record.accent2,
        record.text,
        record.text2,
        record.textDim,
        ...Object.values(record.ansi),
      ];
      for (const colour of colours) expect(colour, record.name).toMatch(/^#[0-9a-f]{6}$/);
    }
  });

  // Text sits on the window's background and on panels; chips and hovered rows are raised.
  // Every text token, the dimmed one too, reads at 4.5:1 on the first two; secondary and dimmed
  // labels on a raised ground at 3:1.
  const TEXT_TOKENS = [
    { token: "text", onRaised: 4.5 },
    { token: "text2", onRaised: 3 },
    { token: "textDim", onRaised: 3 },
  ] as const;

  describe.each(THEMES.map((t) => [t.name, t] as const))("%s", (_, t) => {
    it.each(TEXT_TOKENS)("keeps $token legible on every ground", ({ token, onRaised }) => {
      for (const ground of ["bg", "surface"] as const)
        expect(contrastRatio(t[token], t[ground]), `${token} on ${ground}`).toBeGreaterThanOrEqual(4.5);
      expect(contrastRatio(t[token], t.raised), `${token} on raised`).toBeGreaterThanOrEqual(onRaised);
    });

    // The accent and the status colours label text too: active labels, links, badges, exit
    // marks. Each reads like body text on every ground it sits on, the accent's own tint too.
    it.each([
      { token: "accentText", grounds: accentTextGrounds(t) },
      { token: "success", grounds: textGrounds(t) },
      { token: "error", grounds: textGrounds(t) },
    ] as const)("keeps $token legible on every ground", ({ token, grounds }) => {
      const colour = themesByName.get(t.name)!.ui[token];
      for (const ground of grounds)
        expect(contrastRatio(colour, ground), `${token} ${colour} on ${ground}`).toBeGreaterThanOrEqual(
          BODY_TEXT_CONTRAST,
        );
    });

    it("labels its accent fills legibly, with its background colour where that reads", () => {
      const { onAccent } = themesByName.get(t.name)!.ui;
      expect(contrastRatio(onAccent, t.accent), `${onAccent} on ${t.accent}`).toBeGreaterThanOrEqual(
        BODY_TEXT_CONTRAST,
      );
      if (contrastRatio(t.bg, t.accent) >= BODY_TEXT_CONTRAST) expect(onAccent).toBe(t.bg);
    });

    it("draws its accent's text in the accent's own hue, and its borders and fills in the accent itself", () => {
      const { ui } = themesByName.get(t.name)!;
      expect(ui.accentOrange).toBe(t.accent);
      expect(ui.borderActive).toBe(t.accent);
      expect(ui.accentRed).toBe(t.accent2);
      expect(hueDistance(hue(ui.accentText), hue(t.accent)), ui.accentText).toBeLessThan(3);
      if (accentTextGrounds(t).every((ground) => contrastRatio(t.accent, ground) >= BODY_TEXT_CONTRAST))
        expect(ui.accentText).toBe(t.accent);
    });

    it("keeps its order of emphasis: primary over secondary over dimmed text", () => {
      for (const ground of [t.bg, t.surface]) {
        expect(contrastRatio(t.text, ground)).toBeGreaterThan(contrastRatio(t.text2, ground));
        expect(contrastRatio(t.text2, ground)).toBeGreaterThan(contrastRatio(t.textDim, ground));
      }
    });
  });
});

describe("derivation", () => {
  it("gives the default theme's terminal colours", () => {
    const korvel = themesByName.get("Korvel")!;
    expect(korvel.terminal).toMatchObject({
      background: "#0d1117",
      foreground: "#e6edf3",
      cursor: "#ff6b35",
      cursorAccent: "#0d1117",
      red: "#ff2d2d",
      brightBlack: "#6a6a6d",
      brightRed: "#ff5757",
      brightGreen: "#65c773",
      brightYellow: "#ffc26c",
      brightBlue: "#79b8ff",
      brightMagenta: "#c9a3ff",
      brightCyan: "#61d1d9",
      brightWhite: "#ecf2f6",
      selectionBackground: "#ff6b3540",
    });
    expect(korvel.ui).toMatchObject({
      borderActive: "#ff6b35",
      accentOrange: "#ff6b35",
      accentRed: "#ff2d2d",
      success: "#3fb950",
      error: "#ff2d2d",
    });
    expect(korvel.editorMonacoTheme).toBe("vs-dark");
  });

  it("darkens a light theme's bright black and lightens a dark theme's", () => {
    const paper = themesByName.get("Paper")!;
    expect(paper.terminal.black).toBe("#1a1a1a");
    expect(paper.terminal.brightBlack).toBe("#151515");
    expect(paper.editorMonacoTheme).toBe("vs");
    expect(luminance(themesByName.get("Dracula")!.terminal.brightBlack)).toBeGreaterThan(luminance("#21222c"));
  });

  it("replaces only the named colours of the base palette", () => {
    expect(themesByName.get("Storm")!.terminal).toMatchObject({
      yellow: "#ff8c42",
      blue: "#5eb1ff",
      red: "#ff5555",
      green: "#3fb950",
      white: "#e6edf3",
    });
    expect(themesByName.get("Ivory")!.terminal).toMatchObject({ red: "#e11d48", green: "#2e8b57", magenta: "#8b5cf6" });
  });

  it("makes every theme's status colours its ANSI green and red, shaded only where they would not read", () => {
    for (const record of THEMES) {
      const { ui } = themesByName.get(record.name)!;
      for (const [status, ansi] of [
        [ui.success, record.ansi.green],
        [ui.error, record.ansi.red],
      ] as const) {
        const reads = textGrounds(record).every((ground) => contrastRatio(ansi, ground) >= BODY_TEXT_CONTRAST);
        if (reads) expect(status, record.name).toBe(ansi);
        else expect(hueDistance(hue(status), hue(ansi)), `${record.name} ${status} for ${ansi}`).toBeLessThan(3);
      }
    }
  });

  it("leaves the terminal's ANSI colours as written", () => {
    for (const record of THEMES) {
      const { terminal } = themesByName.get(record.name)!;
      expect(terminal.green).toBe(record.ansi.green);
      expect(terminal.red).toBe(record.ansi.red);
    }
  });

  it("falls back to the default theme for an unknown name", () => {
    expect(themesByName.get("Nope")).toBeUndefined();
    expect(themeOrDefault("Nope").name).toBe("Korvel");
    expect(themeOrDefault("Solar").name).toBe("Solar");
  });
});

describe("applyTheme", () => {
  it("sets the fifteen style variables and nothing else", () => {
    const written = new Map<string, string>();
    applyTheme(themesByName.get("Dracula")!, { style: { setProperty: (name, value) => written.set(name, value) } });
    expect([...written.keys()]).toEqual([
      "--qx-bg",
      "--qx-surface",
      "--qx-raised",
      "--qx-border",
      "--qx-border-active",
      "--qx-accent-red",
      "--qx-accent-orange",
      "--qx-accent-text",
      "--qx-on-accent",
      "--qx-text",
      "--qx-text-2",
      "--qx-text-dim",
      "--qx-success",
      "--qx-error",
      "--qx-shadow-active",
    ]);
    expect(written.get("--qx-bg")).toBe("#21222c");
    expect(written.get("--qx-text-2")).toBe("#bdbdd0");
    // Dracula's red and violet as text, lifted along their hues until they read on its raised rows.
    expect(written.get("--qx-error")).toBe("#ff7575");
    expect(written.get("--qx-accent-text")).toBe("#c49efa");
    expect(written.get("--qx-shadow-active")).toBe("0 0 0 1px #bd93f9, 0 0 14px -2px #bd93f9");
  });
});
