import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { DEFAULT_THEME_NAME, themesByName } from "../theme";

const css = readFileSync(new URL("./index.css", import.meta.url), "utf8");

function block(selector: string): string {
  const start = css.indexOf(`${selector} {`);
  return css.slice(start, css.indexOf("}", start));
}

function variables(text: string): Map<string, string> {
  return new Map([...text.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1] as string, (m[2] as string).trim()]));
}

describe("style sheet", () => {
  const root = variables(block(":root"));
  const ui = themesByName.get(DEFAULT_THEME_NAME)!.ui;

  it("starts with the default theme's colours, except the error colour", () => {
    expect(Object.fromEntries([...root].filter(([name]) => name.startsWith("--qx-")))).toEqual({
      "--qx-bg": ui.bg,
      "--qx-surface": ui.surface,
      "--qx-raised": ui.raised,
      "--qx-border": ui.border,
      "--qx-border-active": ui.borderActive,
      "--qx-accent-red": ui.accentRed,
      "--qx-accent-orange": ui.accentOrange,
      "--qx-accent-text": ui.accentText,
      "--qx-on-accent": ui.onAccent,
      "--qx-text": ui.text,
      "--qx-text-2": ui.text2,
      "--qx-text-dim": ui.textDim,
      "--qx-success": ui.success,
      "--qx-error": "#f85149",
    });
  });

  it("gives every colour token its variable with the starting value as fallback", () => {
    const tokens = [...variables(block("@theme inline"))].filter(([name]) => name.startsWith("--color-"));
    expect(tokens.map(([name]) => name.slice("--color-".length))).toEqual([
      "base",
      "surface",
      "raised",
      "border",
      "border-active",
      "accent-orange",
      "accent-red",
      "accent-text",
      "on-accent",
      "text-primary",
      "text-secondary",
      "text-dim",
      "success",
      "danger",
    ]);
    for (const [, value] of tokens) {
      const [, variable, fallback] = /^var\((--qx-[\w-]+), (#[0-9a-f]{6})\)$/.exec(value) ?? [];
      expect(root.get(variable!), value).toBe(fallback);
    }
  });
});
