// " Back" at the start of the review's and the checkpoint diff's bars.
import { ArrowLeft } from "lucide-react";

export function BackButton({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button
      type="button"
      aria-label={label}
      className="flex items-center gap-1 text-text-dim hover:text-text-primary"
      onClick={onClick}
    >
      <ArrowLeft size={12} /> Back
    </button>
  );
}
