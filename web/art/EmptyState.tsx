import type { ComponentType, ReactNode } from "react";
import { BreathingAura } from "./BreathingAura";

export interface EmptyStateProps {
  icon: ComponentType<{ size?: number; strokeWidth?: number; className?: string }>;
  title: string;
  hint?: ReactNode;
  action?: ReactNode;
}

// The shared look of a panel or view with nothing to show yet.
export function EmptyState({ icon: Icon, title, hint, action }: EmptyStateProps) {
  return (
    <div className="flex h-full w-full flex-col items-center justify-center gap-3 p-6 text-center qx-fade-in">
      <div className="relative flex h-14 w-14 items-center justify-center">
        <BreathingAura
          className="absolute inset-0 rounded-full"
          style={{
            background:
              "radial-gradient(circle, color-mix(in srgb, var(--qx-accent-orange) 28%, transparent), transparent 70%)",
          }}
        />
        <Icon size={26} strokeWidth={1.25} className="relative text-accent-orange" />
      </div>
      <div className="text-sm font-medium text-text-primary">{title}</div>
      {hint !== undefined && <div className="max-w-[15rem] text-xs leading-relaxed text-text-dim">{hint}</div>}
      {action}
    </div>
  );
}
