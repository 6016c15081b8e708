// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";

import { terminalElement } from "../testing/dom";
import { keyboardTakenOutside } from "./keyboardHolder";

afterEach(() => {
  document.body.innerHTML = "";
});

describe("whether the user has put the keyboard outside a terminal", () => {
  it.each([
    { holder: "nothing", markup: "", focus: null, taken: false },
    { holder: "the terminal's own input", markup: "", focus: "own", taken: false },
    { holder: "the file tree", markup: `<div role="tree" tabindex="0" id="f"></div>`, focus: "#f", taken: true },
    { holder: "a field", markup: `<input id="f">`, focus: "#f", taken: true },
    { holder: "a dialog", markup: `<div role="dialog" tabindex="-1" id="f"></div>`, focus: "#f", taken: true },
    { holder: "a clicked button", markup: `<button id="f">Split</button>`, focus: "#f", taken: false },
    { holder: "another terminal", markup: "", focus: "other", taken: false },
  ])("$holder: $taken", ({ markup, focus, taken }) => {
    const own = terminalElement(document.body);
    const other = terminalElement(document.body);
    document.body.insertAdjacentHTML("beforeend", markup);
    if (focus === "own") own.input.focus();
    else if (focus === "other") other.input.focus();
    else if (focus) (document.querySelector(focus) as HTMLElement).focus();
    expect(keyboardTakenOutside(own.element)).toBe(taken);
  });
});
