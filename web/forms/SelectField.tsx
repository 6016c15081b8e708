// A native drop-down drawn in the page's colours, as the settings sections show theirs: without
// `appearance-none` the toolkit draws its own light button under the theme's light text.
import type { ComponentProps } from "react";
import { ChevronDown } from "lucide-react";

export const SELECT_FIELD_CLASS =
  "appearance-none rounded-md border border-border bg-surface py-1 pr-7 pl-2 text-xs text-text-primary outline-none focus:border-border-active";

export function SelectField({
  wrapperClassName = "",
  className = "",
  children,
  ...props
}: ComponentProps<"select"> & { wrapperClassName?: string }) {
  return (
    <div className={`relative ${wrapperClassName}`}>
      <select {...props} className={`${SELECT_FIELD_CLASS} ${className}`}>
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
