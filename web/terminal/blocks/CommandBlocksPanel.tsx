// The right rail's list of the active pane's command blocks, oldest first.

import { Check, Copy } from "lucide-react";
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import type { CommandBlock } from "../../records/commandBlock";
import { AccentArtwork } from "../../art/AccentArtwork";
import { Spinner } from "../../art/ClockMotion";
import judgmentUrl from "../../art/korvel-judgment.svg?no-inline";
import "./commandBlocks.css";
import {
  blockDuration,
  blockStatus,
  copyTooltip,
  foldLabel,
  hasShownOutput,
  outputNotes,
  previewTooltip,
  startsFolded,
  telemetryView,
  type BlockStatus,
} from "./blockCardModel";

export interface CommandBlocksPanelProps {
  blocks: CommandBlock[];
  /** Shows an address in the browser preview; the rail passes the preview store's action. */
  openPreview?: (url: string) => void;
  /** Shown without blocks in place of the plain text, in the look of the panel's host. */
  empty?: ReactNode;
}

export const BLOCKS_EMPTY_TITLE = "No command blocks yet";
export const BLOCKS_EMPTY_HINT =
  "Run a command in the terminal and it'll appear here as a scannable block — command, output, exit status, and timing.";

const COPIED_MS = 1_200;

function StatusIcon({ status }: { status: BlockStatus }) {
  switch (status) {
    case "running":
      return <Spinner className="qx-block-status" label="running" />;
    case "succeeded":
      return (
        <span className="qx-block-status qx-ok" role="img" aria-label="exit status 0">
          ✓
        </span>
      );
    case "unknown":
      return (
        <span className="qx-block-status qx-dim" role="img" aria-label="finished, exit status unknown">
          •
        </span>
      );
    case "failed":
      return (
        <span className="qx-block-status qx-fail" role="img" aria-label="failed">
          ✕
        </span>
      );
  }
}

function stop(handler: () => void) {
  return (event: MouseEvent) => {
    event.stopPropagation();
    handler();
  };
}

function CopyButton({ command }: { command: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const copy = () => {
    navigator.clipboard.writeText(command).then(
      () => {
        setCopied(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => {},
    );
  };
  return (
    <button
      type="button"
      className="qx-block-copy"
      aria-label="Copy command"
      title={copyTooltip(command)}
      disabled={!command}
      onClick={stop(copy)}
    >
      {copied ? <Check size={13} aria-hidden="true" /> : <Copy size={13} aria-hidden="true" />}
    </button>
  );
}

function BlockCard({ block, openPreview }: { block: CommandBlock; openPreview?: (url: string) => void }) {
  const [foldChoice, setFoldChoice] = useState<boolean | null>(null);
  const folded = foldChoice ?? startsFolded(block.output);
  const duration = blockDuration(block);
  const telemetry = block.telemetry ? telemetryView(block.telemetry) : null;
  const preview = block.previewUrl;
  return (
    <article className="qx-block-card" data-block-id={block.id}>
      <header className="qx-block-header">
        <StatusIcon status={blockStatus(block)} />
        {block.command ? (
          <code className="qx-block-command" title={block.command}>
            {block.command}
          </code>
        ) : (
          <span className="qx-block-command qx-dim">(no command captured)</span>
        )}
        {preview && (
          <button
            type="button"
            className="qx-block-preview"
            aria-label="Open preview"
            title={previewTooltip(preview)}
            onClick={stop(() => openPreview?.(preview))}
          >
            <span aria-hidden="true">↗</span> Preview
          </button>
        )}
        {duration !== null && <span className="qx-block-duration">{duration}</span>}
        <CopyButton command={block.command} />
      </header>
      {telemetry && (
        <div className="qx-block-telemetry">
          {telemetry.shellCommands && <div>{telemetry.shellCommands}</div>}
          {telemetry.working && (
            <div>
              <Spinner /> working
            </div>
          )}
          {telemetry.steps.map((step, i) => (
            <div key={i} className="qx-block-step">
              {step.label}
              {step.toolUses && <span> {step.toolUses}</span>}
              {step.tokens && <span> {step.tokens}</span>}
            </div>
          ))}
          {telemetry.autoMode && <div>{telemetry.autoMode}</div>}
          {telemetry.background && <div>{telemetry.background}</div>}
        </div>
      )}
      {outputNotes(block).map((note) => (
        <p key={note} className="qx-block-note">
          {note}
        </p>
      ))}
      {hasShownOutput(block.output) && (
        <div className="qx-block-output">
          <button type="button" className="qx-block-fold" onClick={stop(() => setFoldChoice(!folded))}>
            {foldLabel(folded, block.output)}
          </button>
          {!folded && <pre className="qx-block-output-text">{block.output.trimEnd()}</pre>}
        </div>
      )}
    </article>
  );
}

export function CommandBlocksPanel({ blocks, openPreview, empty }: CommandBlocksPanelProps) {
  return (
    <div className="relative h-full">
      <AccentArtwork picture={judgmentUrl} opacity={0.13} position="25% center" />
      {blocks.length === 0 ? (
        <div className="relative h-full">
          {empty ?? (
            <div className="qx-empty-state">
              <div className="qx-empty-state-title">{BLOCKS_EMPTY_TITLE}</div>
              <div className="qx-empty-state-hint">{BLOCKS_EMPTY_HINT}</div>
            </div>
          )}
        </div>
      ) : (
        <div className="qx-scroll-thin relative h-full overflow-y-auto">
          <div className="qx-command-blocks">
            {blocks.map((block) => (
              <BlockCard key={block.id} block={block} openPreview={openPreview} />
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
