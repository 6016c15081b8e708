import { useEffect, type ComponentType, type ReactNode } from "react";
import { BookText, Bot, Brain, ChevronsRight, Code2, Globe, Layers, Sparkles } from "lucide-react";
import type { CommandBlock } from "../../records/commandBlock";
import { useEditorStore } from "../../editor/editorStore";
import { openPreview, usePreviewStore } from "../../preview/previewStore";
import { BLOCKS_EMPTY_HINT, BLOCKS_EMPTY_TITLE, CommandBlocksPanel } from "../../terminal/blocks/CommandBlocksPanel";
import { frameParts, type AssistantContext } from "../../seams";
import { ParticleField } from "../../art/ParticleField";
import { EmptyState } from "../../art/EmptyState";
import { ErrorBoundary } from "../../boundary/ErrorBoundary";
import { followOpen, setRailPanel, useRailStore, type RailPanel } from "./railStore";

export interface RightRailProps {
  blocks: CommandBlock[];
  getAssistantContext?: () => AssistantContext;
  editor?: ReactNode;
  onClose(): void;
  width?: number;
}

type Icon = ComponentType<{ size?: number; strokeWidth?: number; className?: string }>;

const BUTTONS: { panel: RailPanel; label: string; header: string; Icon: Icon }[] = [
  { panel: "blocks", label: "Command blocks", header: "Command Blocks", Icon: Layers },
  { panel: "browser", label: "Browser", header: "Browser", Icon: Globe },
  { panel: "editor", label: "Editor", header: "Editor", Icon: Code2 },
  { panel: "assistant", label: "Korvel Assistant", header: "Korvel Assistant", Icon: Sparkles },
  { panel: "prompts", label: "Prompts", header: "Prompts", Icon: BookText },
  { panel: "memory", label: "Memory", header: "Memory", Icon: Brain },
  { panel: "orlund", label: "Orlund", header: "Orlund", Icon: Bot },
];

function PanelBody({
  panel,
  blocks,
  getAssistantContext,
  editor,
}: Omit<RightRailProps, "onClose" | "width"> & { panel: RailPanel }) {
  const parts = frameParts();
  switch (panel) {
    case "blocks":
      return (
        <CommandBlocksPanel
          blocks={blocks}
          openPreview={openPreview}
          empty={<EmptyState icon={Layers} title={BLOCKS_EMPTY_TITLE} hint={BLOCKS_EMPTY_HINT} />}
        />
      );
    case "browser": {
      const Browser = parts.BrowserPreview;
      return Browser ? (
        <Browser />
      ) : (
        <EmptyState icon={Globe} title="Browser preview" hint="Open a local address from a pane to preview it here." />
      );
    }
    case "editor":
      return editor ? (
        <>{editor}</>
      ) : (
        <EmptyState icon={Code2} title="Editor" hint="The code editor is not part of this build." />
      );
    case "assistant": {
      const Assistant = parts.AssistantPanel;
      return Assistant ? (
        <Assistant {...(getAssistantContext ? { getAssistantContext } : {})} />
      ) : (
        <EmptyState icon={Sparkles} title="Korvel Assistant" hint="Ask about the output of the active pane." />
      );
    }
    case "prompts": {
      const Prompts = parts.PromptsPanel;
      return (
        <ErrorBoundary variant="panel" label="Prompts">
          {Prompts ? (
            <Prompts />
          ) : (
            <EmptyState icon={BookText} title="Prompts" hint="The prompt library is not part of this build." />
          )}
        </ErrorBoundary>
      );
    }
    case "memory": {
      const Memory = parts.MemoryGraph;
      return (
        <ErrorBoundary variant="panel" label="Memory graph">
          {Memory ? (
            <Memory />
          ) : (
            <EmptyState icon={Brain} title="Memory" hint="The memory graph is not part of this build." />
          )}
        </ErrorBoundary>
      );
    }
    case "orlund": {
      const Chat = parts.HouseModelChat;
      return (
        <ErrorBoundary variant="panel" label="Orlund">
          {Chat ? <Chat /> : <EmptyState icon={Bot} title="Orlund" hint="Chat with the house model." />}
        </ErrorBoundary>
      );
    }
  }
}

export function RightRail({ blocks, getAssistantContext, editor, onClose, width = 384 }: RightRailProps) {
  const panel = useRailStore((state) => state.panel);
  const editorTick = useEditorStore((state) => state.openTick);
  const previewTick = usePreviewStore((state) => state.openTick);

  useEffect(() => {
    const next = followOpen("editor", editorTick);
    if (next) setRailPanel(next);
  }, [editorTick]);
  useEffect(() => {
    const next = followOpen("preview", previewTick);
    if (next) setRailPanel(next);
  }, [previewTick]);

  const current = BUTTONS.find((button) => button.panel === panel) ?? BUTTONS[0]!;

  function railButton({ panel: id, label, Icon }: (typeof BUTTONS)[number]) {
    const on = id === panel;
    return (
      <button
        key={id}
        type="button"
        aria-label={label}
        title={label}
        aria-pressed={on}
        onClick={() => (on ? onClose() : setRailPanel(id))}
        className={`qx-iconbtn flex h-8 w-8 items-center justify-center rounded-md ${
          on ? "bg-raised text-accent-orange" : "text-text-secondary hover:bg-raised hover:text-text-primary"
        }`}
      >
        <Icon size={16} strokeWidth={1.6} />
      </button>
    );
  }

  return (
    <aside aria-label="Right rail" data-rail-panel={panel} className="flex h-full shrink-0 bg-surface/70">
      <nav
        aria-label="Rail panels"
        className="relative flex w-10 shrink-0 flex-col items-center gap-1 overflow-hidden border-r border-border py-2"
      >
        <ParticleField variant="panel" className="absolute inset-0" />
        <div className="relative flex flex-col items-center gap-1">
          {BUTTONS.slice(0, 4).map(railButton)}
          <div className="my-1 h-px w-5 bg-border" />
          {BUTTONS.slice(4).map(railButton)}
        </div>
        <div className="relative mt-auto">
          <button
            type="button"
            aria-label="Collapse rail"
            title="Collapse rail"
            onClick={onClose}
            className="qx-iconbtn flex h-8 w-8 items-center justify-center rounded-md text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            <ChevronsRight size={16} strokeWidth={1.6} />
          </button>
        </div>
      </nav>
      <div className="flex min-w-0 flex-col" style={{ width }}>
        <div className="flex h-9 shrink-0 items-center border-b border-border px-3 text-[11px] font-semibold uppercase tracking-[0.14em] text-text-secondary">
          {current.header}
        </div>
        <div className="relative min-h-0 flex-1 overflow-hidden">
          <PanelBody
            panel={panel}
            blocks={blocks}
            {...(getAssistantContext ? { getAssistantContext } : {})}
            editor={editor}
          />
        </div>
      </div>
    </aside>
  );
}
