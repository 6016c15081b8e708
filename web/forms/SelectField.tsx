// A native drop-down drawn in the page's colours, as the settings sections show theirs: without
// `appearance-none` the toolkit draws its own light button under the theme's light text.
import type { ComponentProps } from "react";
import { ChevronDown } from "lucide-react";

// The settings' compact look; a form whose fields share another look passes its own as `look`.
const COMPACT_LOOK =
  "rounded-md border border-border bg-surface py-1 pl-2 text-xs text-text-primary outline-none focus:border-border-active";

export function SelectField({
  wrapperClassName = "",
  className = "",
  look = COMPACT_LOOK,
  children,
  ...props
}: ComponentProps<"select"> & { wrapperClassName?: string; look?: string }) {
  return (
    <div className={`relative ${wrapperClassName}`}>
      {/* pr-7 after the look: the chevron sits in that room whatever padding the look gives. */}
      <select {...props} className={`appearance-none ${look} pr-7 ${className}`}>
        {children}
      </select>
      <ChevronDown
        size={12}
        aria-hidden="true"
        className="pointer-events-none absolute top-1/2 right-2 -translate-y-1/2 text-text-secondary"
      />
    </div>
  );
}
