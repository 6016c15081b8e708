// Small hooks of the frame: persisted panel widths, popovers kept inside the window, Escape.
import { useCallback, useLayoutEffect, useEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import { clampWidth, readWidth, writeWidth, type WidthSpec } from "./persistedWidth";
import { popoverShift } from "./geometry";

export function usePersistedWidth(spec: WidthSpec): [number, (width: number) => void] {
  const [width, setWidthState] = useState(() => readWidth(spec));
  const setWidth = useCallback(
    (next: number) => {
      const clamped = clampWidth(next, spec);
      setWidthState(clamped);
      writeWidth(spec, clamped);
    },
    [spec],
  );
  return [width, setWidth];
}

// The element's width in its own CSS pixels (so under the page zoom too), followed as it changes;
// null until it is first measured.
export function useElementWidth(ref: RefObject<HTMLElement | null>): number | null {
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    setWidth(element.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

export function usePopoverPosition<T extends HTMLElement>(
  open: boolean,
): [RefObject<T | null>, CSSProperties | undefined] {
  const ref = useRef<T | null>(null);
  const [shift, setShift] = useState({ x: 0, y: 0 });
  useLayoutEffect(() => {
    const element = ref.current;
    if (!open || !element) {
      setShift({ x: 0, y: 0 });
      return;
    }
    element.style.transform = "";
    const box = element.getBoundingClientRect();
    setShift(popoverShift(box, { width: window.innerWidth, height: window.innerHeight }));
  }, [open]);
  const style = shift.x !== 0 || shift.y !== 0 ? { transform: `translate(${shift.x}px, ${shift.y}px)` } : undefined;
  return [ref, style];
}

export function useEscape(active: boolean, handler: () => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      latest.current();
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [active]);
}
