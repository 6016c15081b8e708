import { describe, expect, it } from "vitest";
import { shadeColor } from "./shadeColor";
import { THEMES } from "./themeRecords";
import { DEFAULT_THEME_NAME, THEME_NAMES, applyTheme, themeOrDefault, themesByName } from "./themes";

// WCAG relative luminance and contrast ratio of two #rrggbb colours.
function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((at) => {
    const c = parseInt(hex.slice(at, at + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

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
        expect(contrast(t[token], t[ground]), `${token} on ${ground}`).toBeGreaterThanOrEqual(4.5);
      expect(contrast(t[token], t.raised), `${token} on raised`).toBeGreaterThanOrEqual(onRaised);
    });

    it("keeps its order of emphasis: primary over secondary over dimmed text", () => {
      for (const ground of [t.bg, t.surface]) {
        expect(contrast(t.text, ground)).toBeGreaterThan(contrast(t.text2, ground));
        expect(contrast(t.text2, ground)).toBeGreaterThan(contrast(t.textDim, ground));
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

  it("makes every theme's error colour its ANSI red", () => {
    for (const record of THEMES) expect(themesByName.get(record.name)!.ui.error).toBe(record.ansi.red);
  });

  it("falls back to the default theme for an unknown name", () => {
    expect(themesByName.get("Nope")).toBeUndefined();
    expect(themeOrDefault("Nope").name).toBe("Korvel");
    expect(themeOrDefault("Solar").name).toBe("Solar");
  });
});

describe("applyTheme", () => {
  it("sets the thirteen style variables and nothing else", () => {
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
      "--qx-text",
      "--qx-text-2",
      "--qx-text-dim",
      "--qx-success",
      "--qx-error",
      "--qx-shadow-active",
    ]);
    expect(written.get("--qx-bg")).toBe("#21222c");
    expect(written.get("--qx-text-2")).toBe("#bdbdd0");
    expect(written.get("--qx-error")).toBe("#ff5555");
    expect(written.get("--qx-shadow-active")).toBe("0 0 0 1px #bd93f9, 0 0 14px -2px #bd93f9");
  });
});
