// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";

import { keyboardTakenOutside } from "./keyboardHolder";

afterEach(() => {
  document.body.innerHTML = "";
});

describe("whether the user has put the keyboard outside a terminal", () => {
  it.each([
    { holder: "nothing", markup: "", focus: null, taken: false },
    { holder: "the terminal's own input", markup: "", focus: "#own", taken: false },
    { holder: "the file tree", markup: `<div role="tree" tabindex="0" id="f"></div>`, focus: "#f", taken: true },
    { holder: "a field", markup: `<input id="f">`, focus: "#f", taken: true },
    { holder: "a dialog", markup: `<div role="dialog" tabindex="-1" id="f"></div>`, focus: "#f", taken: true },
    { holder: "a clicked button", markup: `<button id="f">Split</button>`, focus: "#f", taken: false },
    {
      holder: "another terminal",
      markup: `<div class="xterm"><textarea class="xterm-helper-textarea" id="f"></textarea></div>`,
      focus: "#f",
      taken: false,
    },
  ])("$holder: $taken", ({ markup, focus, taken }) => {
    document.body.innerHTML = `<div id="terminal"><textarea class="xterm-helper-textarea" id="own"></textarea></div>${markup}`;
    if (focus) (document.querySelector(focus) as HTMLElement).focus();
    expect(keyboardTakenOutside(document.querySelector("#terminal")!)).toBe(taken);
  });
});
