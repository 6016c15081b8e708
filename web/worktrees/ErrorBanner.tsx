// The panel's banner: errors, and the notices that stand where an error would.
import { usePanel } from "./panelContext";

export function ErrorBanner() {
  const error = usePanel((s) => s.error);
  if (error === null) return null;
  return (
    <div
      role="alert"
      data-worktrees-banner
      className="shrink-0 border-b border-danger/40 bg-danger/10 px-4 py-2 text-xs text-danger"
    >
      {error}
    </div>
  );
}
