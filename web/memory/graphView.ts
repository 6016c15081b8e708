// The memory graph's view arithmetic: the per-node bob and per-link pulse values, the highlight
// set, fitting the layout into the view and zooming about the pointer. The component applies
// them to the d3-force simulation and the SVG.

export const GRAPH_WIDTH = 520;
export const GRAPH_HEIGHT = 420;
export const MIN_SCALE = 0.15;
export const MAX_SCALE = 4;
export const MAX_FIT_SCALE = 2.5;
const FIT_MARGIN = 60;
const FIT_MIN_SPAN = 40;
const WHEEL_RATE = 0.0015;
/** A press that moves farther than this (in pixels, squared) is a drag, not a click. */
export const DRAG_DISTANCE_SQUARED = 16;
/** The longest frame step of the animation, in seconds. */
export const MAX_FRAME_SECONDS = 0.05;

export interface ViewTransform {
  tx: number;
  ty: number;
  s: number;
}

export interface Bob {
  phase: number;
  speed: number;
  amplitude: number;
}

export interface Pulse {
  t: number;
  speed: number;
}

const TAU = Math.PI * 2;

export function bobOf(i: number): Bob {
  return {
    phase: (i * 1.7) % TAU,
    speed: 0.6 + ((i * 0.37) % 1) * 0.8,
    amplitude: 1.6 + ((i * 0.53) % 1) * 1.4,
  };
}

/** A node's bob offset at the time `seconds`. */
export function bobOffset(bob: Bob, seconds: number): { x: number; y: number } {
  const angle = bob.phase + seconds * bob.speed;
  return { x: Math.cos(angle) * bob.amplitude, y: Math.sin(angle * 0.9) * bob.amplitude };
}

export function pulseOf(j: number): Pulse {
  return { t: (j * 0.27) % 1, speed: 0.18 + ((j * 0.31) % 1) * 0.12 };
}

/** The pulse moved on by `dt` seconds, wrapping past the end of its link. */
export function advancePulse(pulse: Pulse, dt: number): void {
  pulse.t += pulse.speed * dt;
  if (pulse.t > 1) pulse.t -= 1;
}

/** The focus node with every node an edge joins to it, either way; null without a focus. */
export function highlightSet(
  focus: string | null,
  edges: readonly { sourceKey: string; targetKey: string }[],
): Set<string> | null {
  if (focus === null) return null;
  const set = new Set([focus]);
  for (const edge of edges) {
    if (edge.sourceKey === focus) set.add(edge.targetKey);
    if (edge.targetKey === focus) set.add(edge.sourceKey);
  }
  return set;
}

/** The transform that shows every point with a margin, centred; null without points or size. */
export function fitTransform(
  points: readonly { x: number; y: number }[],
  viewWidth: number,
  viewHeight: number,
): ViewTransform | null {
  if (points.length === 0 || viewWidth <= 0 || viewHeight <= 0) return null;
  const xs = points.map((point) => point.x);
  const ys = points.map((point) => point.y);
  const minX = Math.min(...xs);
  const maxX = Math.max(...xs);
  const minY = Math.min(...ys);
  const maxY = Math.max(...ys);
  const width = Math.max(FIT_MIN_SPAN, maxX - minX) + FIT_MARGIN * 2;
  const height = Math.max(FIT_MIN_SPAN, maxY - minY) + FIT_MARGIN * 2;
  const s = Math.min(viewWidth / width, viewHeight / height, MAX_FIT_SCALE);
  return { s, tx: viewWidth / 2 - ((minX + maxX) / 2) * s, ty: viewHeight / 2 - ((minY + maxY) / 2) * s };
}

/** The wheel's zoom about the pointer (px, py in view pixels): the graph point under it stays. */
export function zoomAbout(view: ViewTransform, deltaY: number, px: number, py: number): ViewTransform {
  const s = Math.min(MAX_SCALE, Math.max(MIN_SCALE, view.s * Math.exp(-deltaY * WHEEL_RATE)));
  const gx = (px - view.tx) / view.s;
  const gy = (py - view.ty) / view.s;
  return { s, tx: px - gx * s, ty: py - gy * s };
}

/** A view point (in pixels) as a point of the layout. */
export function toGraphPoint(view: ViewTransform, px: number, py: number): { x: number; y: number } {
  return { x: (px - view.tx) / view.s, y: (py - view.ty) / view.s };
}
