import { describe, expect, it } from "vitest";
import { pageRecoveredMessage, readPageRecovered } from "./pageRecovered";

describe("page recovered note", () => {
  it.each([
    [null, null],
    ["crashed", null],
    [{ cause: 3, ended: [] }, null],
    [{ cause: "crashed" }, null],
    [
      { cause: "crashed", ended: ["/bin/bash in /p", 7] },
      { cause: "crashed", ended: ["/bin/bash in /p"] },
    ],
  ])("reads %j as %j", (payload, expected) => {
    expect(readPageRecovered(payload)).toEqual(expected);
  });

  it.each([
    [
      { cause: "crashed", ended: [] },
      "The window's page stopped unexpectedly (it crashed) and was reloaded. No terminals were running.",
    ],
    [
      { cause: "ran out of memory", ended: ["/bin/bash in /home/me/app"] },
      "The window's page stopped unexpectedly (it ran out of memory) and was reloaded. The terminal that was running was ended: /bin/bash in /home/me/app.",
    ],
    [
      { cause: "", ended: ["/bin/bash in /a", "/bin/zsh in /b"] },
      "The window's page stopped unexpectedly and was reloaded. The 2 terminals that were running were ended: /bin/bash in /a; /bin/zsh in /b.",
    ],
  ])("says what happened to %j", (recovered, text) => {
    expect(pageRecoveredMessage(recovered)).toBe(text);
  });
});
