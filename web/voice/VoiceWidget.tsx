// The floating dictation pill: drag it by its grip, hold (or click) its button to record, or
// use the global shortcut; hovering it shows the level, the outcome or the last error.
import { GripVertical, Loader2, Mic } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { isRecord, readPersisted, storageKey, writePersisted } from "../storage/persistence";
import { registerVoiceHotkey } from "./hotkey";
import { useVoiceStore } from "./store";
import { captureVoiceTarget } from "./target";
import { useRecorder } from "./useRecorder";
import { LevelMeter } from "./LevelMeter";
import {
  clampWidgetPosition,
  defaultWidgetPosition,
  panelSide,
  VOICE_WIDGET_HEIGHT,
  VOICE_WIDGET_WIDTH,
  type WidgetPosition,
  type WindowSize,
} from "./widgetPlacement";

const POSITION_KEY = storageKey("voiceWidget.pos");

const windowSize = () => ({ width: window.innerWidth, height: window.innerHeight });

// The size the widget is drawn at, once it is on the screen; its usual size before.
const drawnSize = (element: HTMLElement | null): WindowSize =>
  element && element.offsetWidth > 0
    ? { width: element.offsetWidth, height: element.offsetHeight }
    : { width: VOICE_WIDGET_WIDTH, height: VOICE_WIDGET_HEIGHT };

function readPosition(): WidgetPosition {
  const stored = readPersisted<WidgetPosition>(
    POSITION_KEY,
    (value) =>
      isRecord(value) && typeof value.x === "number" && typeof value.y === "number" ? { x: value.x, y: value.y } : null,
    defaultWidgetPosition(windowSize()),
  );
  return clampWidgetPosition(stored, windowSize());
}

export function VoiceWidget() {
  const recorder = useRecorder();
  const { state, level, error } = recorder;
  const recordingMode = useVoiceStore((s) => s.settings.recordingMode);
  const hotkey = useVoiceStore((s) => s.settings.hotkey);
  const ptt = recordingMode === "ptt";
  const [position, setPosition] = useState(readPosition);
  const [hovered, setHovered] = useState(false);
  const [side, setSide] = useState<"right" | "left">("right");
  const widgetRef = useRef<HTMLDivElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const drag = useRef<{ dx: number; dy: number } | null>(null);
  const placed = useRef(position);
  placed.current = position;
  // The shortcut's handlers read the latest recorder and state through this.
  const latest = useRef(recorder);
  latest.current = recorder;

  useEffect(() => {
    const onResize = () =>
      setPosition((current) => clampWidgetPosition(current, windowSize(), drawnSize(widgetRef.current)));
    // Once drawn, the widget is kept inside the window by the size it really has.
    onResize();
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  // The panel opens on the side with room for it, measured after each change of place or text.
  useLayoutEffect(() => {
    const panelWidth = panelRef.current?.offsetWidth ?? 0;
    const next = panelSide(position.x, drawnSize(widgetRef.current).width, panelWidth, windowSize().width);
    if (next !== side) setSide(next);
    // The panel's text (and so its width) follows the state and the error.
  }, [position.x, side, state, error]);

  useEffect(() => {
    let removed = false;
    let remove: (() => void) | null = null;
    void registerVoiceHotkey(hotkey, {
      mode: recordingMode,
      onPressed: () => {
        const now = latest.current;
        if (recordingMode === "ptt") void now.pttPress(captureVoiceTarget);
        else {
          if (now.state === "idle") captureVoiceTarget();
          void now.toggle();
        }
      },
      onReleased: () => void latest.current.end(),
    }).then((unregister) => {
      if (removed) unregister();
      else remove = unregister;
    });
    return () => {
      removed = true;
      remove?.();
    };
  }, [hotkey, recordingMode]);

  const onGripDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { dx: event.clientX - position.x, dy: event.clientY - position.y };
  };
  const onGripMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const offset = drag.current;
    if (!offset) return;
    const next = clampWidgetPosition(
      { x: event.clientX - offset.dx, y: event.clientY - offset.dy },
      windowSize(),
      drawnSize(widgetRef.current),
    );
    placed.current = next;
    setPosition(next);
  };
  const onGripUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    drag.current = null;
    event.currentTarget.releasePointerCapture(event.pointerId);
    writePersisted(POSITION_KEY, placed.current);
  };

  const listening = state === "listening";
  const processing = state === "processing";
  const panelOpen = hovered || listening || processing;
  const buttonStyle = listening
    ? { background: "var(--qx-accent-red)", color: "#fff" }
    : processing
      ? { background: "var(--qx-raised)", color: "var(--qx-accent-orange)" }
      : { background: "var(--qx-accent-orange)", color: "#000" };

  return (
    <div
      ref={widgetRef}
      data-testid="voice-widget"
      data-state={state}
      className="fixed z-50 flex items-center gap-1 rounded-full border p-1"
      style={{
        left: position.x,
        top: position.y,
        background: "var(--qx-surface)",
        borderColor: listening ? "var(--qx-accent-red)" : "var(--qx-border)",
        transition: "border-color 180ms",
      }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => {
        if (!listening) setHovered(false);
      }}
    >
      <div
        title="Drag to move"
        className="flex cursor-grab items-center"
        style={{ color: "var(--qx-text-dim)" }}
        onPointerDown={onGripDown}
        onPointerMove={onGripMove}
        onPointerUp={onGripUp}
      >
        <GripVertical size={14} />
      </div>
      <button
        type="button"
        title={ptt ? "Hold to talk" : "Click to record"}
        className="flex h-9 w-9 items-center justify-center rounded-full"
        style={buttonStyle}
        onMouseDown={(event) => {
          // The focus stays where the text is to go.
          event.preventDefault();
          if (!ptt) return;
          captureVoiceTarget();
          void recorder.begin();
        }}
        onMouseUp={() => {
          if (ptt) void recorder.end();
        }}
        onMouseLeave={() => {
          if (ptt && listening) void recorder.end();
        }}
        onClick={() => {
          if (ptt) return;
          if (state === "idle") captureVoiceTarget();
          void recorder.toggle();
        }}
      >
        {processing ? <Loader2 size={16} className="animate-spin" /> : <Mic size={16} />}
      </button>
      <div
        ref={panelRef}
        data-testid="voice-panel"
        data-side={side}
        className={`absolute ${side === "right" ? "left-full ml-2" : "right-full mr-2"} min-w-[7rem] rounded-md border px-2 py-1 text-xs`}
        style={{
          opacity: panelOpen ? 1 : 0,
          pointerEvents: panelOpen ? "auto" : "none",
          transition: "opacity 160ms",
          background: "var(--qx-surface)",
          borderColor: "var(--qx-border)",
          color: "var(--qx-text)",
        }}
      >
        {listening ? (
          <LevelMeter level={level} />
        ) : error ? (
          <div
            className="max-w-[13rem] overflow-hidden text-ellipsis whitespace-nowrap"
            style={{ color: "var(--qx-accent-red)" }}
            title={error}
          >
            {error}
          </div>
        ) : processing ? (
          "Transcribing…"
        ) : (
          "KorvelVoice"
        )}
      </div>
    </div>
  );
}
