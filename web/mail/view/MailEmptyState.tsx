import { Mail } from "lucide-react";
import { EmptyState } from "../../art/EmptyState";

const mono = "font-mono text-text-secondary";

export function MailEmptyState() {
  return (
    <EmptyState
      icon={Mail}
      title="No mail yet"
      hint={
        <>
          Open a pane&apos;s <span className={mono}>…</span> menu and pick{" "}
          <strong className="font-semibold text-text-secondary">Message…</strong> to write to an agent. Agents reply by
          leaving a file in <span className={mono}>.korvel/mail/outbox</span>.
        </>
      }
    />
  );
}
