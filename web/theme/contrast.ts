// Legibility arithmetic of #rrggbb colours: WCAG relative luminance and contrast ratio, and the
// nearest shade of a colour that reads on a set of grounds.
import { shadeColor } from "./shadeColor";

export function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((at) => {
    const c = parseInt(hex.slice(at, at + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

// `over` laid on `under` at `alpha` (0..1), as a translucent fill is composited.
export function mixColor(over: string, under: string, alpha: number): string {
  const channel = (hex: string, at: number) => parseInt(hex.slice(at, at + 2), 16);
  return (
    "#" +
    [1, 3, 5]
      .map((at) => Math.round(channel(over, at) * alpha + channel(under, at) * (1 - alpha)))
      .map((value) => value.toString(16).padStart(2, "0"))
      .join("")
  );
}

// The colour itself when it reads at `minimum` on every ground; otherwise the least shade of it
// towards white (`lighten`) or black that does. Shading towards white or black keeps the hue, so
// an accent keeps its character as text.
export function readableShade(colour: string, grounds: readonly string[], minimum: number, lighten: boolean): string {
  for (let step = 0; step <= 100; step++) {
    const shade = shadeColor(colour, (lighten ? step : -step) / 100);
    if (grounds.every((ground) => contrastRatio(shade, ground) >= minimum)) return shade;
  }
  return lighten ? "#ffffff" : "#000000";
}
