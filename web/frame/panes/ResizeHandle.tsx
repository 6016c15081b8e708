import { useRef, type PointerEvent } from "react";

export interface ResizeHandleProps {
  // "left": the panel lies left of the handle; "right": right of it.
  side: "left" | "right";
  width: number;
  onResize(width: number): void;
  label: string;
}

export function ResizeHandle({ side, width, onResize, label }: ResizeHandleProps) {
  const drag = useRef<{ x: number; width: number; cursor: string; select: string } | null>(null);

  function down(event: PointerEvent<HTMLDivElement>) {
    event.currentTarget.setPointerCapture(event.pointerId);
    const body = document.body.style;
    drag.current = { x: event.clientX, width, cursor: body.cursor, select: body.userSelect };
    body.cursor = "col-resize";
    body.userSelect = "none";
  }
  function move(event: PointerEvent<HTMLDivElement>) {
    const start = drag.current;
    if (!start) return;
    const dx = event.clientX - start.x;
    onResize(side === "left" ? start.width + dx : start.width - dx);
  }
  function up(event: PointerEvent<HTMLDivElement>) {
    const start = drag.current;
    if (!start) return;
    if (event.currentTarget.hasPointerCapture(event.pointerId))
      event.currentTarget.releasePointerCapture(event.pointerId);
    document.body.style.cursor = start.cursor;
    document.body.style.userSelect = start.select;
    drag.current = null;
  }

  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={width}
      className="group relative z-10 w-px shrink-0 cursor-col-resize bg-border"
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
    >
      <div className="absolute inset-y-0 -left-1 -right-1" />
      <div className="absolute inset-y-0 left-0 w-px transition-colors group-hover:bg-accent-orange" />
    </div>
  );
}
