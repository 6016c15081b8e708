// Block identifiers: "blk-", the opening time in base 36 (fraction included), "-", and a counter
// in base 36 that every tracker of the page shares.

let counter = 0;

export function nextBlockId(startedAt: number): string {
  counter += 1;
  return `blk-${startedAt.toString(36)}-${counter.toString(36)}`;
}
