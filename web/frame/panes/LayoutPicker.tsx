import { useState } from "react";
import { LayoutGrid } from "lucide-react";
import { useWorkspaceStore } from "../../workspace/store";
import { LAYOUTS, layoutById } from "../../workspace/layouts";
import { LayoutThumbnail } from "../../workspace/LayoutThumbnail";
import type { Layout } from "../../records/workspace";
import { askConfirm } from "../../bridge/askConfirm";
import { layoutChangeQuestion } from "../confirmations";
import { useEscape, usePopoverPosition } from "../hooks";
import { agentsDroppedBy } from "./gridLogic";

export function LayoutPicker() {
  const layoutId = useWorkspaceStore((state) => state.activeTab().layoutId);
  const current = layoutById(layoutId);
  const [open, setOpen] = useState(false);
  const [popover, shiftStyle] = usePopoverPosition<HTMLDivElement>(open);
  useEscape(open, () => setOpen(false));

  async function choose(layout: Layout) {
    const store = useWorkspaceStore.getState();
    const dropped = agentsDroppedBy(store.activeTab(), layout.id);
    if (dropped > 0 && !(await askConfirm(layoutChangeQuestion(dropped)))) return;
    useWorkspaceStore.getState().setLayout(layout.id);
    setOpen(false);
  }

  return (
    <div className="relative">
      <button
        type="button"
        title="Change layout"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className={`qx-press flex h-7 items-center gap-1.5 rounded-md border px-2 text-xs ${
          open ? "border-accent-orange text-text-primary" : "border-border text-text-secondary hover:text-text-primary"
        }`}
      >
        <LayoutGrid size={13} className="text-accent-orange" />
        <span data-layout-label>{current.label}</span>
      </button>
      {open && (
        <>
          <div className="fixed inset-0 z-40" onMouseDown={() => setOpen(false)} />
          <div
            ref={popover}
            role="dialog"
            aria-label="Layouts"
            className="qx-pop-in absolute left-0 top-9 z-50 grid w-[264px] grid-cols-3 gap-1.5 rounded-xl border border-border bg-surface p-2 shadow-2xl"
            style={shiftStyle}
          >
            {LAYOUTS.map((layout) => {
              const isCurrent = layout.id === current.id;
              return (
                <button
                  key={layout.id}
                  type="button"
                  data-layout-option={layout.id}
                  aria-label={layout.label}
                  aria-current={isCurrent}
                  onClick={() => void choose(layout)}
                  className={`qx-press flex flex-col items-center gap-1.5 rounded-lg p-2 text-[11px] hover:bg-raised ${
                    isCurrent ? "text-text-primary ring-1 ring-accent-orange" : "text-text-secondary"
                  }`}
                >
                  <LayoutThumbnail layout={layout} current={isCurrent} />
                  {layout.label}
                </button>
              );
            })}
          </div>
        </>
      )}
    </div>
  );
}
