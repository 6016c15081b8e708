import type { ComponentType } from "react";

export function ViewButton({
  label,
  icon: Icon,
  active,
  onClick,
}: {
  label: string;
  icon: ComponentType<{ size?: number; strokeWidth?: number }>;
  active: boolean;
  onClick(): void;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={active}
      onClick={onClick}
      className={`qx-iconbtn flex h-7 w-7 items-center justify-center rounded-md ${
        active
          ? "bg-raised text-accent-orange shadow-[inset_0_0_0_1px_var(--qx-border)]"
          : "text-text-secondary hover:bg-raised hover:text-text-primary"
      }`}
    >
      <Icon size={15} strokeWidth={1.7} />
    </button>
  );
}
