// Two panes running the fake agent tool (fixtures/bin/claude) in one project folder, for the
// mail tests: the app launched with the fake first on PATH, each pane's agent told apart, and
// readers of what each agent was given.

import { mkdirSync, readFileSync, readdirSync, realpathSync, renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  launch,
  makeProfile,
  startNotificationServer,
  startSessionBus,
  waitFor as waitForCondition,
  workspaceState,
} from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const FAKE_BIN = path.join(here, "fixtures", "bin");

// Tells a fake agent what to do next. Written under another name and moved into place: the
// agent polls for the file and would otherwise read a long cue half written.
export function cueAgent(agentDir, pid, text) {
  const file = path.join(agentDir, `${pid}.cue`);
  writeFileSync(`${file}.part`, text);
  renameSync(`${file}.part`, file);
}

export const waitFor = (driver, what, check, ms = 30000) => waitForCondition(driver, what, check, ms);

export { workspaceState };

/** The mail store's notes, as the page holds them. */
export const mailMessages = (driver) => driver.executeScript("return window.__korvelMailTest.mail.getState().messages");

/** Sends a note through the page's own mail functions; answers the note recorded. */
export const sendMail = (driver, from, to, body) =>
  driver.executeAsyncScript(
    `const [from, to, body, done] = arguments;
     window.__korvelMailTest.sendMail(from, to, body).then(done, (e) => done({ error: String(e) }));`,
    from,
    to,
    body,
  );

/**
 * `prepare(project, profile)`, when given, runs after the project folder is made and before the
 * app starts: to lay out a repository there first. With `notifications`, the app gets a private
 * session bus with a fake notification server on it, whose calls `notificationCalls()` answers.
 */
export function startAgentPanes({ prepare, notifications = false } = {}) {
  const profile = makeProfile();
  const agentDir = path.join(profile.root, "agents");
  let bus = null;
  let server = null;
  const env = () => ({
    PATH: `${FAKE_BIN}:${process.env.PATH}`,
    FAKE_AGENT_DIR: agentDir,
    ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {}),
  });
  const agentOf = new Map(); // pane id -> fake agent pid
  const pair = {
    profile,
    agentDir,
    app: null,
    project: null,
    panes: [], // pane ids in order
    /** The calls the fake notification server received, in order. */
    notificationCalls: () => server.calls(),
    /** Every chunk of input the agent of `paneId` was given, in order. */
    chunks: (paneId) =>
      readFileSync(path.join(agentDir, `${agentOf.get(paneId)}.log`), "utf8")
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line)),
    /** Tells the agent of `paneId` what to do next (see the fake agent). */
    cue: (paneId, text) => cueAgent(agentDir, agentOf.get(paneId), text),
    relaunch: async () => {
      pair.app = await launch({ profile, env: env() });
      return pair.app;
    },
    async start() {
      mkdirSync(agentDir, { recursive: true });
      // Inside the home folder: the file-system scope admits the home and application-data folders.
      mkdirSync(path.join(profile.home, "project"));
      pair.project = realpathSync(path.join(profile.home, "project"));
      if (prepare) await prepare(pair.project, profile);
      if (notifications) {
        bus = await startSessionBus(profile);
        server = await startNotificationServer(bus);
      }
      // A login shell sets PATH anew from /etc/profile; the user's profile puts the fake first again.
      writeFileSync(path.join(profile.home, ".bash_profile"), `export PATH="${FAKE_BIN}:$PATH"\n`);
      const driver = (await pair.relaunch()).driver;
      const claude = { name: "Claude Code", cliCommand: "claude" };
      await driver.executeScript(
        `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "split", folder: arguments[0], mode: "space", agents: [arguments[1], arguments[1]] })`,
        pair.project,
        claude,
      );
      pair.panes = await workspaceState(driver, "s.activeTab().panes.map((p) => p.id)");
      if (pair.panes.length !== 2) throw new Error(`expected two panes, got ${pair.panes.length}`);
      await waitFor(driver, "two fake agents", () => readdirSync(agentDir).filter((f) => f.endsWith(".log")).length === 2);
      // Tell the agents apart: each pane types its own id, and the agent that logs it is that pane's.
      for (const paneId of pair.panes)
        await driver.executeScript("window.__korvelTerminalTest.sendPaneInput(arguments[0], arguments[1])", paneId, `ident:${paneId}`);
      await waitFor(driver, "both agents to log their pane", () => {
        for (const file of readdirSync(agentDir).filter((f) => f.endsWith(".log"))) {
          const log = readFileSync(path.join(agentDir, file), "utf8");
          for (const paneId of pair.panes) if (log.includes(`ident:${paneId}`)) agentOf.set(paneId, file.replace(/\.log$/, ""));
        }
        return agentOf.size === 2;
      });
    },
    async stop() {
      await pair.app?.stop();
      await server?.stop();
      await bus?.stop();
      profile.remove();
    },
  };
  return pair;
}
