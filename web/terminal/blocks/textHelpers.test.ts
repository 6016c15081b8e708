import { describe, expect, it } from "vitest";
import { cleanCommand, isIntegrationCommand } from "./commandText";
import { formatDuration } from "./formatDuration";
import { findPreviewUrl } from "./previewUrl";
import { decodeCommandLine, splitUnfinishedEscape } from "./shellMarkers";
import { stripAnsi } from "./stripAnsi";

describe("formatDuration", () => {
  it.each([
    [0, "0ms"],
    [999, "999ms"],
    [999.6, "1.0s"],
    [1_500, "1.5s"],
    [59_960, "60.0s"],
    [60_000, "1m 0s"],
    [119_600, "2m 0s"],
    [3_723_400, "62m 3s"],
  ])("%s ms reads %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe("stripAnsi", () => {
  it.each([
    ["\x1b]0;title\x07text", "text"],
    ["\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"],
    ["\x1b[1;31mred\x1b[0m \x1b[?2004h\x1b[>4;1m", "red "],
    ["\x1b=\x1b>a\x1bNb\x1bOc\x1bc", "abc"],
    ["line\r\n\rnext", "line\nnext"],
  ])("%j gives %j", (text, plain) => {
    expect(stripAnsi(text)).toBe(plain);
  });
});

describe("cleanCommand and isIntegrationCommand", () => {
  it.each([
    ["  ls -la  ", "  ls -la"],
    ["iex ([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String('aGk=')))", ""],
    ["dir; IEX ( [text.encoding]::x", "dir;"],
    ['if [ -z "$__KORVEL_INTEGRATED" ]; then x', 'if [ -z "$'],
  ])("cleanCommand(%j) is %j", (raw, clean) => {
    expect(cleanCommand(raw)).toBe(clean);
  });

  it.each([
    ["[Text.Encoding]::UTF8.GetString([Convert]:: FromBase64String('x'))", true],
    ["__korvel_integrated=1", true],
    ["Text.Encoding only", false],
    ["ls", false],
  ])("isIntegrationCommand(%j) is %s", (text, result) => {
    expect(isIntegrationCommand(text)).toBe(result);
  });
});

describe("OSC 633 E decoding", () => {
  it.each([
    ["echo\\x20hi", "echo hi"],
    ["a\\\\b", "a\\b"],
    // An encoded backslash followed by "x41" stays literal.
    ["\\\\x41", "\\x41"],
    ["\\x5cx41", "\\x41"],
    ["\\xZZ", "\\xZZ"],
  ])("%j decodes to %j", (encoded, decoded) => {
    expect(decodeCommandLine(encoded)).toBe(decoded);
  });
});

describe("splitUnfinishedEscape", () => {
  it.each([
    ["text\x1b]133;", "text", "\x1b]133;"],
    ["text\x1b]133;D;0\x1b", "text", "\x1b]133;D;0\x1b"],
    ["done\x1b]133;A\x07", "done\x1b]133;A\x07", ""],
    ["a\x1b[3", "a", "\x1b[3"],
    ["a\x1b[", "a", "\x1b["],
    ["a\x1b[31mb", "a\x1b[31mb", ""],
    ["a\x1b[>4;1mb", "a\x1b[>4;1mb", ""],
    ["a\x1b", "a", "\x1b"],
  ])("%j keeps %j and carries %j", (text, complete, carry) => {
    expect(splitUnfinishedEscape(text)).toEqual({ complete, carry });
  });

  it("carries nothing when the unfinished sequence is longer than 4,096 characters", () => {
    const text = `x\x1b]0;${"t".repeat(4_100)}`;
    expect(splitUnfinishedEscape(text)).toEqual({ complete: text, carry: "" });
  });
});

describe("findPreviewUrl", () => {
  it.each([
    ["Local:   http://0.0.0.0:5173/", "http://localhost:5173/"],
    ["http://localhost:3000 and then https://127.0.0.1:8443/api)", "https://127.0.0.1:8443/api"],
    ['see "http://LOCALHOST:8080/x"', "http://LOCALHOST:8080/x"],
    ["https://example.com:3000/", undefined],
    ["no address", undefined],
  ])("%j gives %j", (text, url) => {
    expect(findPreviewUrl(text)).toBe(url);
  });
});
