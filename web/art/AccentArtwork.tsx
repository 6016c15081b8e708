import type { CSSProperties } from "react";

export interface AccentArtworkProps {
  /** The picture's address; its shape masks the accent colour. */
  picture: string;
  opacity: number;
  /** CSS mask size and position, "contain" and "center" unless told. */
  size?: string;
  position?: string;
  /** Where the block lies; fills its positioned container unless told. */
  className?: string;
  style?: CSSProperties;
}

// A picture drawn as a silhouette in the active theme's accent: decorative, behind the content,
// never in the way of the pointer.
export function AccentArtwork({
  picture,
  opacity,
  size = "contain",
  position = "center",
  className = "absolute inset-0",
  style,
}: AccentArtworkProps) {
  const mask = `url("${picture}") ${position} / ${size} no-repeat`;
  return (
    <div
      aria-hidden="true"
      className={`pointer-events-none ${className}`}
      style={{ background: "var(--qx-accent-orange)", opacity, mask, WebkitMask: mask, ...style }}
    />
  );
}
