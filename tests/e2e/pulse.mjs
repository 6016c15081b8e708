// A private PulseAudio server for the tests that record: the app reaches it through the
// PULSE_SERVER of `env`; `pactl` runs against it, `root` is its folder.

import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { sleep } from "./harness.mjs";

// A server of its own: private runtime folder and home, no default script, only the native
// protocol; the app reaches it through PULSE_SERVER.
export async function startPulse() {
  const root = mkdtempSync(path.join(tmpdir(), "korvel-pulse-"));
  for (const d of ["runtime", "home"])
    mkdirSync(path.join(root, d), { mode: 0o700 });
  const socket = path.join(root, "native");
  const env = {
    ...process.env,
    XDG_RUNTIME_DIR: path.join(root, "runtime"),
    HOME: path.join(root, "home"),
    PULSE_SERVER: `unix:${socket}`,
  };
  const server = spawn(
    "pulseaudio",
    [
      "-n",
      "--daemonize=no",
      "--exit-idle-time=-1",
      `--log-target=file:${path.join(root, "server.log")}`,
      "-L",
      `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    ],
    { env, stdio: "ignore" },
  );
  const pactl = (...args) =>
    execFileSync("pactl", args, {
      env,
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    });
  for (let attempt = 0; ; attempt++) {
    try {
      pactl("info");
      break;
    } catch (error) {
      if (attempt > 200) throw error;
      await sleep(50);
    }
  }
  return {
    env: { PULSE_SERVER: env.PULSE_SERVER },
    pactl,
    root,
    async stop() {
      const ended = new Promise((resolve) => server.once("exit", resolve));
      server.kill("SIGTERM");
      await ended;
      rmSync(root, { recursive: true, force: true });
    },
  };
}
