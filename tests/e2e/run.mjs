// Runs end-to-end test files side by side, each under node's test runner on a display of its
// own (a private Xvfb from scripts/with-display.sh), and sums their results.
//
//   node tests/e2e/run.mjs [FILE.test.mjs ...]   (default: every *.test.mjs of this folder)
//
// KORVEL_E2E_JOBS sets how many files run at a time; by default three quarters of the
// processors, at least one. The windows mostly wait on each other's processes, and every set-up
// deadline of the harness stretches with the load, so a crowded machine makes the run slower,
// not failed. A file that must have the machine to itself (it measures the window's processor
// time, reads pixels off the screen, or types on the X server's keyboard wherever the focus is)
// holds a line starting with "// e2e-alone:" and the reason; such files run one at a time with
// nothing beside them, before the others.
//
// Each file's result is printed as it ends, the full output of the files that failed at the
// end, then the summed counts in the lines the test runner ends its own output with
// ("# tests", "# pass", "# fail", ...). The exit status is 1 when any file failed.
// How long each file took with the plain build is kept in build/e2e-times.json, so the next run
// starts the longest first.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { setUpMs } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const timesFile = path.join(repo, "build", "e2e-times.json");
const ALONE = /^\/\/ e2e-alone:/m;
const COUNTS = ["tests", "suites", "pass", "fail", "cancelled", "skipped", "todo"];

function jobCount() {
  const asked = Number(process.env.KORVEL_E2E_JOBS);
  if (Number.isInteger(asked) && asked >= 1) return asked;
  return Math.max(1, Math.round((availableParallelism() * 3) / 4));
}

function testFiles(args) {
  const names = args.length > 0 ? args : readdirSync(here).filter((name) => name.endsWith(".test.mjs")).sort();
  for (const name of names) {
    if (!existsSync(path.join(here, name))) throw new Error(`no test file ${name} in ${here}`);
  }
  return names;
}

function readTimes() {
  try {
    return JSON.parse(readFileSync(timesFile, "utf8"));
  } catch {
    return {};
  }
}

// The runner's own closing counts ("# pass 12") from a file's TAP output; null when it ended
// before printing them.
function countsOf(tap) {
  const counts = {};
  for (const key of COUNTS) {
    const found = [...tap.matchAll(new RegExp(`^# ${key} (\\d+)$`, "gm"))].pop();
    if (!found) return null;
    counts[key] = Number(found[1]);
  }
  return counts;
}

// The names of the tests that failed, from the TAP lines "not ok N - name" at any depth.
const failedNames = (tap) => [...tap.matchAll(/^\s*not ok \d+ - (.*)$/gm)].map((m) => m[1]);

const children = new Set();
function stopAll(signal) {
  for (const child of children) {
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      // already gone
    }
  }
  process.exit(signal === "SIGINT" ? 130 : 143);
}
process.on("SIGINT", () => stopAll("SIGINT"));
process.on("SIGTERM", () => stopAll("SIGTERM"));

// Node's runner counts a whole file as one test under --test-timeout, whatever its own tests
// allow themselves (the layouts at two window sizes take two minutes on a quiet machine), so the
// bound is ten quiet minutes, stretched by the load when the file starts: it only ends a hang.
const fileTimeoutMs = () => setUpMs(600000);

// Runs one file under node's test runner on a display of its own; resolves its record.
function runFile(name, logs) {
  const began = Date.now();
  const env = { ...process.env };
  delete env.DISPLAY;
  const tapFile = path.join(logs, `${name}.tap`);
  const args = [
    path.join(repo, "scripts", "with-display.sh"),
    process.execPath,
    "--test",
    `--test-timeout=${fileTimeoutMs()}`,
    "--test-reporter=tap",
    `--test-reporter-destination=${tapFile}`,
    name,
  ];
  return new Promise((resolve) => {
    // A process group of its own, so that an interrupted run ends its display and windows too.
    const child = spawn("bash", args, { cwd: here, env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
    children.add(child);
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    child.on("close", (code, signal) => {
      children.delete(child);
      const tap = existsSync(tapFile) ? readFileSync(tapFile, "utf8") : "";
      const counts = countsOf(tap);
      const ok = code === 0 && counts !== null && counts.fail === 0 && counts.cancelled === 0;
      resolve({ name, ok, code, signal, counts, tap, output, seconds: (Date.now() - began) / 1000 });
    });
  });
}

function describe(record) {
  const { counts } = record;
  const took = `${record.seconds.toFixed(0)} s`;
  if (record.ok) return `ok     ${record.name}: ${counts.pass} passed${counts.skipped ? `, ${counts.skipped} skipped` : ""} (${took})`;
  const how = record.signal ? `ended by ${record.signal}` : `exit ${record.code}`;
  const tally = counts ? `${counts.fail} of ${counts.tests} failed, ${counts.cancelled} cancelled` : "no summary from the test runner";
  const names = failedNames(record.tap);
  return `FAILED ${record.name}: ${tally}, ${how} (${took})${names.length ? `\n         ${names.join("\n         ")}` : ""}`;
}

async function main() {
  const names = testFiles(process.argv.slice(2));
  const jobs = jobCount();
  const times = readTimes();
  const alone = names.filter((name) => ALONE.test(readFileSync(path.join(here, name), "utf8")));
  // The longest first (by the last run's times; a file not timed yet by its size, before those
  // that were), so the last files to end are short ones.
  const weight = (name) => times[name] ?? 1e6 + statSync(path.join(here, name)).size;
  const shared = names.filter((name) => !alone.includes(name)).sort((a, b) => weight(b) - weight(a));
  const logs = mkdtempSync(path.join(tmpdir(), "korvel-e2e-run-"));
  const began = Date.now();
  const loadAtStart = loadavg().map((n) => n.toFixed(1)).join(" ");
  console.log(
    `e2e: ${names.length} files, ${jobs} at a time, each on a display of its own` +
      (alone.length ? `; first, one at a time: ${alone.join(", ")}` : ""),
  );

  const records = [];
  const finish = (record) => {
    records.push(record);
    console.log(`[${String(records.length).padStart(String(names.length).length)}/${names.length}] ${describe(record)}`);
  };
  for (const name of alone) finish(await runFile(name, logs));

  const queue = [...shared];
  const worker = async () => {
    while (queue.length > 0) finish(await runFile(queue.shift(), logs));
  };
  await Promise.all(Array.from({ length: Math.min(jobs, queue.length) }, worker));

  // A file that failed beside the others runs once more on its own, after them: a crowded
  // machine can starve a window past a wait. Its first output is printed in full either way, and
  // a fault of the product fails both runs.
  for (const [index, record] of records.entries()) {
    if (record.ok) continue;
    console.log(`\n======== ${record.name}: failed beside the others, full output ========`);
    console.log(record.tap.trimEnd());
    if (record.output.trim()) console.log(`-------- ${record.name}: other output --------\n${record.output.trimEnd()}`);
    const again = await runFile(record.name, logs);
    console.log(`[again, on its own] ${describe(again)}`);
    records[index] = again;
  }

  const failed = records.filter((record) => !record.ok);
  for (const record of failed) {
    console.log(`\n======== ${record.name}: full output ========`);
    console.log(record.tap.trimEnd());
    if (record.output.trim()) console.log(`-------- ${record.name}: other output --------\n${record.output.trimEnd()}`);
  }

  // Only the plain build's times: a sanitized host (KORVEL_BIN) runs slower.
  if (existsSync(path.dirname(timesFile)) && !process.env.KORVEL_BIN) {
    for (const record of records) times[record.name] = Math.round(record.seconds);
    // Files gone since (renamed or removed) drop out.
    const kept = Object.fromEntries(Object.entries(times).filter(([name]) => existsSync(path.join(here, name))));
    writeFileSync(timesFile, `${JSON.stringify(kept, null, 2)}\n`);
  }
  rmSync(logs, { recursive: true, force: true });

  const total = Object.fromEntries(COUNTS.map((key) => [key, 0]));
  for (const record of records) for (const key of COUNTS) total[key] += record.counts?.[key] ?? 0;
  const seconds = (Date.now() - began) / 1000;
  const own = records.reduce((sum, record) => sum + record.seconds, 0);
  console.log(
    `\ne2e: ${records.length} files in ${seconds.toFixed(0)} s (their own seconds add up to ${own.toFixed(0)} s), ` +
      `${jobs} at a time; load average at the start ${loadAtStart}, at the end ${loadavg().map((n) => n.toFixed(1)).join(" ")}`,
  );
  if (failed.length) console.log(`e2e: files that failed: ${failed.map((record) => record.name).join(", ")}`);
  console.log(`e2e: ${total.tests} tests: ${total.pass} passed, ${total.fail} failed` +
    `${total.cancelled ? `, ${total.cancelled} cancelled` : ""}${total.skipped ? `, ${total.skipped} skipped` : ""}` +
    `; ${records.length - failed.length} of ${records.length} files passed`);
  for (const key of COUNTS) console.log(`# ${key} ${total[key]}`);
  console.log(`# duration_ms ${Math.round(seconds * 1000)}`);
  process.exitCode = failed.length ? 1 : 0;
}

await main();
