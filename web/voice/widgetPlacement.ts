// Where the floating voice widget may stand: wholly inside the window's client area.

/** The widget's drawn size (grip, button, padding and border) until it has been measured. */
export const VOICE_WIDGET_WIDTH = 64;
export const VOICE_WIDGET_HEIGHT = 46;
/** The gap between the widget and its panel. */
export const VOICE_PANEL_GAP = 8;

export interface WidgetPosition {
  x: number;
  y: number;
}

export interface WindowSize {
  width: number;
  height: number;
}

const DRAWN_SIZE: WindowSize = { width: VOICE_WIDGET_WIDTH, height: VOICE_WIDGET_HEIGHT };

/** `position` moved just enough for a widget of `size` to lie wholly inside the window. */
export function clampWidgetPosition(
  position: WidgetPosition,
  window: WindowSize,
  size: WindowSize = DRAWN_SIZE,
): WidgetPosition {
  const clamp = (value: number, max: number) => Math.min(Math.max(0, value), Math.max(0, max));
  return {
    x: clamp(position.x, window.width - size.width),
    y: clamp(position.y, window.height - size.height),
  };
}

/**
 * The side the widget's panel opens on: the right unless a panel of `panelWidth` would run past
 * the window's right edge there and the left has more room.
 */
export function panelSide(x: number, widgetWidth: number, panelWidth: number, windowWidth: number): "right" | "left" {
  const roomRight = windowWidth - (x + widgetWidth + VOICE_PANEL_GAP);
  const roomLeft = x - VOICE_PANEL_GAP;
  return roomRight >= panelWidth || roomRight >= roomLeft ? "right" : "left";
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
