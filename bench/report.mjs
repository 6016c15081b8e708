// What every benchmark prints before its figures: its name, the size of its work and the
// machine's load average at its start, so that two runs on a busy machine can be compared.
import { loadavg } from "node:os";

export function announce(name, size) {
  const load = loadavg()
    .map((n) => n.toFixed(2))
    .join(" ");
  console.log(`${name}: ${size}, load average ${load}`);
}

// A figure against the baseline measured beside it in the same run: "1.25x" reads as
// "1.25 times the baseline".
export const ratio = (figure, baseline) => `${(figure / baseline).toFixed(2)}x`;
