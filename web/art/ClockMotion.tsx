// Status marks that move for as long as what they mark lasts (a command running for hours, an
// agent at work), by the art's clock rather than a CSS animation.
import { useRef, type CSSProperties } from "react";
import { showPulse, showSpin, useBreathing } from "./breathing";

export function Spinner({ className = "", label }: { className?: string; label?: string }) {
  const ref = useRef<HTMLSpanElement | null>(null);
  useBreathing(ref, showSpin);
  const labelled = label === undefined ? { "aria-hidden": true } : { role: "img", "aria-label": label };
  return (
    <span ref={ref} className={`qx-spin ${className}`} {...labelled}>
      ◌
    </span>
  );
}

/** A dot that fades to half and back while `pulsing`, and stands at full strength otherwise. */
export function PulsingDot({
  pulsing,
  className = "",
  style,
}: {
  pulsing: boolean;
  className?: string;
  style?: CSSProperties;
}) {
  const ref = useRef<HTMLSpanElement | null>(null);
  useBreathing(ref, showPulse, pulsing);
  return <span ref={ref} aria-hidden="true" className={className} style={style} />;
}
