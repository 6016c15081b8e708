// The pane menu's handoff: the brief built from git and the pane's commands, what the next agent
// should do, and the tool that takes over the pane.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { ArrowRightLeft, Loader2, X } from "lucide-react";
import { AGENT_CLIS } from "../agents/agentClis";
import { saveUnderKorvel } from "../agents/saveUnderKorvel";
import type { PaneMenuActions } from "../seams";
import { sendPaneInput } from "../terminal/paneRegistries";
import { useWorkspaceStore } from "../workspace/store";
import { buildHandoffBrief } from "./brief";
import { handOff, type HandOffSteps } from "./handOff";
import { repoSnapshot } from "./repoSnapshot";
import type { RepoSnapshot } from "./repoState";

type Phase = { name: "building" } | { name: "ready" } | { name: "handing" } | { name: "failed"; message: string };

const COPIED_MS = 1600;

function copyToClipboard(text: string): Promise<void> {
  // A clipboard the page may not use leaves the brief on screen and on disk; nothing to report.
  return navigator.clipboard.writeText(text).catch(() => {});
}

const steps: HandOffSteps = {
  activeTabId: () => useWorkspaceStore.getState().activeTabId,
  save: (name, content, folder) => saveUnderKorvel(name, content, folder),
  copy: (text) => void copyToClipboard(text),
  type: (paneId, text) => void sendPaneInput(paneId, text),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  launch: (launch) => useWorkspaceStore.getState().launchCliInPane(launch),
  now: () => Date.now(),
};

export function HandoffDialog({ tabId, pane, blocks, working, onClose }: PaneMenuActions) {
  const [phase, setPhase] = useState<Phase>({ name: "building" });
  const [ask, setAsk] = useState("");
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const name = pane.agentConfig?.name || "this terminal";
  const folder = pane.cwd;
  const agentName = pane.agentConfig?.name;
  const cliCommand = pane.agentConfig?.cliCommand;
  const busy = phase.name === "building" || phase.name === "handing";

  // The brief is made of the repository's state, read from git, and of what the dialog holds
  // now: the ask and the pane's blocks. Only the git read waits; the brief itself is built
  // again at once from the last read, so what is shown, copied and saved is never older than
  // the ask in the field.
  const [repo, setRepo] = useState<RepoSnapshot | null>(null);
  useEffect(() => {
    let cancelled = false;
    void repoSnapshot(folder).then((snapshot) => {
      if (cancelled) return;
      setRepo(snapshot);
      setPhase((current) => (current.name === "handing" ? current : { name: "ready" }));
    });
    return () => {
      cancelled = true;
    };
  }, [folder, blocks]);

  // The ask as typed, at once: a tool picked in the same moment gets it whatever has rendered.
  const askNow = useRef(ask);
  const build = useCallback(
    (currentAsk: string, snapshot: RepoSnapshot) =>
      buildHandoffBrief(
        {
          ask: currentAsk,
          snapshot: { blocks },
          ...(folder ? { cwd: folder } : {}),
          ...(agentName ? { agentName } : {}),
          ...(cliCommand ? { cliCommand } : {}),
        },
        snapshot,
        new Date(),
      ),
    [blocks, folder, agentName, cliCommand],
  );
  const brief = useMemo(() => (repo === null ? "" : build(ask, repo)), [repo, ask, build]);

  // The dialog takes the focus once, so that Escape reaches it before the terminal below.
  const dialog = useRef<HTMLDivElement>(null);
  useEffect(() => dialog.current?.focus(), []);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const copyBrief = () => {
    if (repo === null) return;
    void copyToClipboard(build(askNow.current, repo)).then(() => {
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
    });
  };

  const pick = async (tool: { command: string; label: string }) => {
    if (repo === null) return;
    setPhase({ name: "handing" });
    const failure = await handOff(steps, { tabId, pane, brief: build(askNow.current, repo), tool });
    if (failure === null) onClose();
    else setPhase({ name: "failed", message: failure });
  };

  const close = () => {
    if (!busy) onClose();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.stopPropagation();
    close();
  };

  const tools = AGENT_CLIS.filter((tool) => tool.command !== cliCommand?.trim());
  const where = folder || "this folder";

  return createPortal(
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60" onMouseDown={close}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Hand off this terminal"
        tabIndex={-1}
        ref={dialog}
        onMouseDown={(event) => event.stopPropagation()}
        onKeyDown={onKey}
        className="qx-pop-in flex max-h-[86vh] w-[min(960px,94vw)] flex-col rounded-lg border border-border bg-surface shadow-xl outline-none"
      >
        <div className="flex items-start gap-2 border-b border-border px-4 py-3">
          <ArrowRightLeft size={14} className="mt-0.5 text-accent-orange" />
          <div className="min-w-0">
            <div className="text-sm font-medium text-text-primary">Hand off {name}</div>
            <div className="qx-selectable truncate font-mono text-[11px] text-text-dim">{folder || "no folder"}</div>
          </div>
          <button
            type="button"
            aria-label="Close"
            title="Close"
            disabled={busy}
            onClick={onClose}
            className="ml-auto flex h-6 w-6 items-center justify-center rounded text-text-secondary hover:bg-raised hover:text-text-primary disabled:opacity-40"
          >
            <X size={13} />
          </button>
        </div>
        <div className="flex min-h-0 flex-1 gap-4 p-4">
          <div className="flex min-w-0 flex-1 flex-col gap-2">
            <div className="flex items-center text-xs text-text-secondary">
              <span>Brief</span>
              <button
                type="button"
                disabled={brief === ""}
                onClick={copyBrief}
                className="ml-auto rounded border border-border px-2 py-0.5 text-[11px] text-text-primary hover:bg-raised disabled:opacity-40"
              >
                {copied ? "Copied" : "Copy brief"}
              </button>
            </div>
            <pre
              aria-label="Brief"
              className="qx-selectable min-h-[240px] flex-1 overflow-auto whitespace-pre-wrap rounded border border-border bg-base p-2 font-mono text-[11px] text-text-primary"
            >
              {phase.name === "building" ? "Reading git state and terminal output…" : brief}
            </pre>
          </div>
          <div className="flex w-[280px] shrink-0 flex-col gap-2 overflow-auto">
            <label className="flex flex-col gap-1 text-xs text-text-secondary">
              <span>
                What next? <span className="text-text-dim">(optional)</span>
              </span>
              <textarea
                value={ask}
                disabled={busy}
                placeholder="Finish the failing test"
                onChange={(event) => {
                  askNow.current = event.target.value;
                  setAsk(event.target.value);
                }}
                rows={3}
                className="resize-none rounded border border-border bg-base p-2 text-xs text-text-primary outline-none focus:border-accent-orange"
              />
            </label>
            <div className="text-xs text-text-secondary">Hand off to</div>
            <div className="flex flex-col gap-1">
              {tools.map((tool) => (
                <button
                  key={tool.command}
                  type="button"
                  disabled={busy}
                  title={`Run ${tool.command} in ${where} and give it the brief`}
                  onClick={() => void pick(tool)}
                  className="flex items-baseline gap-2 rounded border border-border px-2 py-1 text-left text-xs text-text-primary hover:bg-raised disabled:opacity-40"
                >
                  <span>{tool.label}</span>
                  <span className="ml-auto font-mono text-[10px] text-text-dim">{tool.command}</span>
                </button>
              ))}
            </div>
          </div>
        </div>
        <div role="status" className="border-t border-border px-4 py-2 text-[11px] text-text-secondary">
          {phase.name === "failed" ? (
            <span className="text-danger">{phase.message}</span>
          ) : phase.name === "handing" ? (
            <span className="flex items-center gap-2">
              <Loader2 size={12} className="animate-spin" /> Saving the brief and stopping {name}…
            </span>
          ) : (
            <span>
              The brief is saved next to your work and copied to the clipboard. {name}
              {working ? " is still working and will be stopped" : " will be stopped"}, and the agent you pick takes
              over this pane. It starts a fresh session on your own account, so it reads the brief on your quota.
            </span>
          )}
        </div>
      </div>
    </div>,
    document.body,
  );
}
