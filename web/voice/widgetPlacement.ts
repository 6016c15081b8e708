// Where the floating voice widget may stand: wholly inside the window's client area.

export const VOICE_WIDGET_WIDTH = 56;
export const VOICE_WIDGET_HEIGHT = 52;

export interface WidgetPosition {
  x: number;
  y: number;
}

export interface WindowSize {
  width: number;
  height: number;
}

export function clampWidgetPosition(position: WidgetPosition, window: WindowSize): WidgetPosition {
  const clamp = (value: number, max: number) => Math.min(Math.max(0, value), Math.max(0, max));
  return {
    x: clamp(position.x, window.width - VOICE_WIDGET_WIDTH),
    y: clamp(position.y, window.height - VOICE_WIDGET_HEIGHT),
  };
}

/** Left edge, halfway down. */
export function defaultWidgetPosition(window: WindowSize): WidgetPosition {
  return { x: 8, y: Math.round(window.height / 2 - VOICE_WIDGET_HEIGHT / 2) };
}

/** The five bars' heights in percent of the meter's: the middle bar weighs most. */
export function levelBarHeights(level: number): number[] {
  return [0, 1, 2, 3, 4].map((i) => {
    const weight = 1 - Math.abs(i - 2) / 5;
    return Math.max(12, Math.min(100, level * (0.6 + weight) * 140));
  });
}
