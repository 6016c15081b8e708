// A short run of a sanitizer build of the host ($KORVEL_BIN, for example build-asan/korvel)
// under the soak's load: started as a user starts it, one pane, then four panes flooding
// output while keystrokes go to a fifth. Fails when the host ended, the page's process is gone
// or a sanitizer reported anything on the host's standard error. The web view's own processes
// are not instrumented; only the host is checked.
//
//     KORVEL_BIN=build-asan/korvel bash scripts/with-display.sh node tests/e2e/sanitized_host.mjs [seconds]

import { makeProfile } from "./harness.mjs";
import { soak } from "./soak.mjs";

const seconds = Number(process.argv[2] ?? 20);
const SANITIZER_REPORT = /ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer)|WARNING: ThreadSanitizer|runtime error:|SUMMARY: \w+Sanitizer/;

const profile = makeProfile();
let failure = "";
try {
  const figures = await soak({ profile, seconds, idleSeconds: 5 });
  const { stderr, ...summary } = figures;
  console.log(`[sanitized host] ${JSON.stringify(summary)}`);
  if (SANITIZER_REPORT.test(stderr)) failure = "a sanitizer reported on the host's standard error";
  else if (!figures.hostAlive) failure = "the host ended during the run";
  else if (!figures.pageAlive || figures.pageEnds > 0) failure = "the page's process ended during the run";
  if (failure) console.error(`[sanitized host] ${failure}:\n${stderr}`);
} catch (error) {
  failure = String(error?.stack ?? error);
  console.error(`[sanitized host] ${failure}`);
} finally {
  profile.remove();
}
process.exit(failure ? 1 : 0);
