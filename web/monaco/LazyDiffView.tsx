// The diff view, its editor library loaded from the page's own files the first time it shows.
import { lazy, Suspense } from "react";
import type { DiffViewProps } from "./DiffView";
import { prepareMonaco } from "./monacoSetup";

const DiffView = lazy(async () => {
  await prepareMonaco();
  return import("./DiffView");
});

export function LazyDiffView(props: DiffViewProps) {
  return (
    <Suspense fallback={<div className="p-4 text-xs text-text-dim">Loading editor…</div>}>
      <DiffView {...props} />
    </Suspense>
  );
}
