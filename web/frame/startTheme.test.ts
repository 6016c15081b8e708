// @vitest-environment happy-dom
import { readFileSync } from "node:fs";
import { URL as FileAddress } from "node:url";
import { describe, expect, it } from "vitest";
import { testStore } from "../workspace/testStore";
import { THEME_PENDING_ATTRIBUTE, applyStartTheme } from "./startTheme";

// happy-dom replaces the global URL; files are read by Node's own.
const page = readFileSync(new FileAddress("../index.html", import.meta.url), "utf8");
const styleSheet = readFileSync(new FileAddress("../styles/index.css", import.meta.url), "utf8");
const entry = readFileSync(new FileAddress("../main.tsx", import.meta.url), "utf8");

describe("the page's first frame", () => {
  it("paints no ground of its own before the stored theme is applied", () => {
    const start = new DOMParser().parseFromString(page, "text/html");
    expect(start.documentElement.hasAttribute(THEME_PENDING_ATTRIBUTE)).toBe(true);
    // The page's inline style names no colour: the web view's own background shows.
    const inline = [...start.querySelectorAll("style")].map((style) => style.textContent).join("\n");
    expect([...inline.matchAll(/background[^:]*:\s*([^;]+);/g)].map((m) => m[1]!.trim())).toEqual(["transparent"]);
    // Nor does the style sheet, while the root is marked.
    expect(styleSheet).toMatch(/:root\[data-theme-pending\] body \{\s*background: transparent;\s*\}/);
  });

  it.each(["Paper", "Dracula", "Korvel"])("starts in the stored theme %s, then lets the page paint", (name) => {
    const { store } = testStore({ themeName: name });
    const root = document.documentElement;
    root.setAttribute(THEME_PENDING_ATTRIBUTE, "");
    applyStartTheme(store.getState().theme(), root);
    expect(root.style.getPropertyValue("--qx-bg")).toBe(store.getState().theme().ui.bg);
    expect(store.getState().theme().name).toBe(name);
    expect(root.hasAttribute(THEME_PENDING_ATTRIBUTE)).toBe(false);
  });

  it("is what the page's entry does before its first render", () => {
    const applied = entry.indexOf("applyStartTheme(useWorkspaceStore.getState().theme())");
    expect(applied).toBeGreaterThan(0);
    expect(applied).toBeLessThan(entry.indexOf("createRoot("));
  });
});
