// The diff view, its editor library loaded from the page's own files the first time it shows.
import type { DiffViewProps } from "./DiffView";
import { lazyEditor } from "./lazyEditor";

export const LazyDiffView = lazyEditor<DiffViewProps>(() => import("./DiffView"));
