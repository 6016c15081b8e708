import type { TabColor } from "./workspace";

// The CSS colour of each tab colour name.
export const TAB_COLOR_CSS: Readonly<Record<TabColor, string>> = {
  orange: "var(--qx-accent-orange)",
  red: "var(--qx-accent-red)",
  green: "var(--qx-success)",
  blue: "#58a6ff",
  purple: "#bc8cff",
  gray: "var(--qx-text-2)",
};
