// Which parts of a canvas one frame of the art touches, as tiles of a coarse grid. A frame that
// clears and redraws only the tiles its previous and its new picture touch leaves the rest of
// the canvas, and the window's repaint, alone: the art's dots and links cover little of it.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The side of a tile in CSS pixels. */
export const TILE_SIZE = 32;

export class TileMask {
  readonly columns: number;
  readonly rows: number;
  private readonly marked: Uint8Array;
  private count = 0;

  constructor(
    readonly width: number,
    readonly height: number,
    readonly tile = TILE_SIZE,
  ) {
    this.columns = Math.max(0, Math.ceil(width / tile));
    this.rows = Math.max(0, Math.ceil(height / tile));
    this.marked = new Uint8Array(this.columns * this.rows);
  }

  /** The share of the canvas's tiles marked, 0 to 1 (1 for a canvas without tiles). */
  get coverage(): number {
    return this.marked.length === 0 ? 1 : this.count / this.marked.length;
  }

  /** Marks every tile that the rectangle overlaps; the part outside the canvas is ignored. */
  addRect(x: number, y: number, width: number, height: number): void {
    if (!(width > 0 && height > 0)) return;
    const first = Math.max(0, Math.floor(x / this.tile));
    const last = Math.min(this.columns - 1, Math.floor((x + width) / this.tile));
    const top = Math.max(0, Math.floor(y / this.tile));
    const bottom = Math.min(this.rows - 1, Math.floor((y + height) / this.tile));
    for (let row = top; row <= bottom; row++) {
      for (let column = first; column <= last; column++) this.mark(row * this.columns + column);
    }
  }

  /**
   * Marks the tiles within `pad` of a line segment: those along a diagonal, not the whole box
   * around it.
   */
  addSegment(x1: number, y1: number, x2: number, y2: number, pad: number): void {
    const length = Math.hypot(x2 - x1, y2 - y1);
    // Steps of half a tile never skip a tile the line crosses.
    const steps = Math.max(1, Math.ceil(length / (this.tile / 2)));
    for (let i = 0; i <= steps; i++) {
      const x = x1 + ((x2 - x1) * i) / steps;
      const y = y1 + ((y2 - y1) * i) / steps;
      this.addRect(x - pad, y - pad, pad * 2, pad * 2);
    }
  }

  /** Marks every tile that `other`, a mask of the same grid, marks. */
  addMask(other: TileMask): void {
    if (other.columns !== this.columns || other.rows !== this.rows) {
      this.addRect(0, 0, this.width, this.height);
      return;
    }
    for (let i = 0; i < other.marked.length; i++) if (other.marked[i]) this.mark(i);
  }

  /** The marked tiles as rectangles, each a run of neighbouring tiles in one row. */
  rects(): Rect[] {
    const out: Rect[] = [];
    for (let row = 0; row < this.rows; row++) {
      let start = -1;
      for (let column = 0; column <= this.columns; column++) {
        const on = column < this.columns && this.marked[row * this.columns + column] === 1;
        if (on && start < 0) start = column;
        if (!on && start >= 0) {
          const x = start * this.tile;
          const y = row * this.tile;
          out.push({
            x,
            y,
            width: Math.min(this.width, column * this.tile) - x,
            height: Math.min(this.height, (row + 1) * this.tile) - y,
          });
          start = -1;
        }
      }
    }
    return out;
  }

  private mark(index: number): void {
    if (this.marked[index]) return;
    this.marked[index] = 1;
    this.count++;
  }
}
