// The right side of a review or checkpoint diff: the selected file's two versions side by side.
import { Binary, MousePointerClick } from "lucide-react";
import { EmptyState } from "../art/EmptyState";
import { languageForPath } from "../files/paths";
import type { FileChange } from "../git/index";
import { LazyDiffView } from "../monaco/LazyDiffView";
import { useWorkspaceStore } from "../workspace/store";

export function FileDiff({
  file,
  emptyHint,
  onCursorLine,
}: {
  file: FileChange | undefined;
  emptyHint: string;
  onCursorLine?(line: number): void;
}) {
  const theme = useWorkspaceStore((s) => s.theme().editorMonacoTheme);
  if (file === undefined) return <EmptyState icon={MousePointerClick} title="Select a file" hint={emptyHint} />;
  if (file.binary)
    return (
      <div className="h-full min-h-0" data-diff-path={file.path} data-binary>
        <EmptyState icon={Binary} title="Binary file changed" hint={`${file.path} is not text, so no diff is shown.`} />
      </div>
    );
  return (
    <div className="h-full min-h-0" data-diff-path={file.path}>
      <LazyDiffView
        original={file.base}
        modified={file.current}
        language={languageForPath(file.path)}
        theme={theme}
        {...(onCursorLine ? { onCursorLine } : {})}
      />
    </div>
  );
}
