import { describe, expect, it, vi } from "vitest";

const calls = vi.hoisted(() => [] as { cmd: string; args: unknown }[]);
vi.mock("../../bridge", () => ({
  invoke: async (cmd: string, args?: unknown) => {
    calls.push({ cmd, args });
    return cmd === "plugin:path|resolve_directory" ? "/home/u/.local/share/io.korvel.space/tmp" : null;
  },
}));

const { hostIntegrationFiles } = await import("./integrationHost");

describe("hostIntegrationFiles", () => {
  it("uses the host's private temporary folder and creates the script file exclusively", async () => {
    expect(await hostIntegrationFiles.tempFolder()).toBe("/home/u/.local/share/io.korvel.space/tmp");
    await hostIntegrationFiles.createNewTextFile("/t/korvel-shellint-1.ps1", "script");
    expect(calls).toEqual([
      { cmd: "plugin:path|resolve_directory", args: { directory: 12 } },
      {
        cmd: "plugin:fs|write_text_file",
        args: { path: "/t/korvel-shellint-1.ps1", data: "script", options: { createNew: true } },
      },
    ]);
  });
});
