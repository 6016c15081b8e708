import { useEffect, useState } from "react";
import { setPersistWarningListener } from "../storage/persistence";

// The one persistence warning of this page load, shown as a strip until dismissed.
export function PersistenceWarningBanner() {
  const [message, setMessage] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    setPersistWarningListener(setMessage);
  }, []);

  if (message === null || dismissed) return null;
  return <PersistenceWarningStrip message={message} onDismiss={() => setDismissed(true)} />;
}

export function PersistenceWarningStrip({
  message,
  onDismiss,
  testId = "persistence-warning",
}: {
  message: string;
  onDismiss: () => void;
  testId?: string;
}) {
  const danger = "var(--qx-error, #f85149)";
  return (
    <div
      role="status"
      data-testid={testId}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 8,
        width: "100%",
        boxSizing: "border-box",
        padding: "6px 12px",
        background: `color-mix(in srgb, ${danger} 12%, transparent)`,
        borderBottom: `1px solid ${danger}`,
        color: "var(--qx-text, #e6edf3)",
        fontSize: 13,
      }}
    >
      <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke={danger} strokeWidth="2" aria-hidden="true">
        <path d="M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0Z" />
        <path d="M12 9v4M12 17h.01" />
      </svg>
      <span style={{ flex: 1 }}>{message}</span>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onDismiss}
        style={{ background: "none", border: "none", color: "inherit", cursor: "pointer", padding: 2, display: "flex" }}
      >
        <svg
          width="14"
          height="14"
          viewBox="0 0 24 24"
          fill="none"
          stroke="currentColor"
          strokeWidth="2"
          aria-hidden="true"
        >
          <path d="M18 6 6 18M6 6l12 12" />
        </svg>
      </button>
    </div>
  );
}
