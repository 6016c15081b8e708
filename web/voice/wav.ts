// Mono samples at 16,000 Hz as a WAV file of signed 16-bit PCM, built in one buffer.

const SAMPLE_RATE = 16000;
const HEADER_BYTES = 44;

function writeAscii(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
}

/** Each sample clamped to −1 … 1, then scaled by 32768 below zero and 32767 otherwise, truncated. */
export function encodeWav(samples: ArrayLike<number>): Uint8Array<ArrayBuffer> {
  const n = samples.length;
  const buffer = new ArrayBuffer(HEADER_BYTES + 2 * n);
  const view = new DataView(buffer);
  writeAscii(view, 0, "RIFF");
  view.setUint32(4, 36 + 2 * n, true);
  writeAscii(view, 8, "WAVE");
  writeAscii(view, 12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, SAMPLE_RATE, true);
  view.setUint32(28, SAMPLE_RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  writeAscii(view, 36, "data");
  view.setUint32(40, 2 * n, true);
  for (let i = 0; i < n; i++) {
    const clamped = Math.max(-1, Math.min(1, samples[i] ?? 0));
    view.setInt16(HEADER_BYTES + 2 * i, Math.trunc(clamped < 0 ? clamped * 32768 : clamped * 32767), true);
  }
  return new Uint8Array(buffer);
}
