// A script in the page that fails because the page's process ended says only "Could not parse
// script result" or similar; this tells that apart, so a crashed page is reported as a crash.
const { webProcessPids } = await import("../tests/e2e/userRun.mjs");

// Runs `step` (a call into the page of `app`, started by the harness's launch) and, when it
// fails, throws an error naming what happened to the page or the host.
export async function watchingThePage(app, label, step) {
  const host = app.hostPid();
  const pages = host ? webProcessPids(host) : [];
  const linesBefore = endedLines(app.log()).length;
  try {
    return await step();
  } catch (error) {
    const hostNow = app.hostPid();
    const ended = endedLines(app.log()).slice(linesBefore);
    const gone = pages.filter((pid) => !(hostNow ? webProcessPids(hostNow) : []).includes(pid));
    if (!hostNow) throw new Error(`${label}: the host ended (${error.message})`);
    if (ended.length > 0 || gone.length > 0) {
      const said = ended.length > 0 ? ended.join("; ") : `page process ${gone.join(", ")} gone`;
      throw new Error(`${label}: the page crashed: ${said}`);
    }
    throw error;
  }
}

const endedLines = (log) => log.split("\n").filter((line) => /the page of window .* ended \(/.test(line));
