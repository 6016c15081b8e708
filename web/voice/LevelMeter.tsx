// Five bars that follow the microphone's level, the middle one most.
import { levelBarHeights } from "./widgetPlacement";

export function LevelMeter({ level }: { level: number }) {
  return (
    <div aria-label="Input level" className="flex h-5 items-end gap-[3px]">
      {levelBarHeights(level).map((height, i) => (
        <div
          key={i}
          data-bar={i}
          className="w-[4px] rounded-sm"
          style={{ height: `${height}%`, background: "var(--qx-accent-red)" }}
        />
      ))}
    </div>
  );
}
