// An editor view whose library loads from the page's own files the first time it shows; until
// then the place says so.
import { lazy, Suspense, type ComponentType } from "react";
import { prepareMonaco } from "./monacoSetup";

export const LOADING_EDITOR = <div className="p-4 text-xs text-text-dim">Loading editor…</div>;

export function lazyEditor<P extends object>(load: () => Promise<{ default: ComponentType<P> }>): ComponentType<P> {
  const View = lazy(async () => {
    await prepareMonaco();
    return load();
  });
  return function LazyEditor(props: P) {
    return (
      <Suspense fallback={LOADING_EDITOR}>
        <View {...props} />
      </Suspense>
    );
  };
}
