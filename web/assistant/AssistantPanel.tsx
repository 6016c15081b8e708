// The assistant: a chat about the focused terminal with a model of the user's choice. It wakes
// from standby on "Activate"; its conversation lives as long as the panel is mounted.
import { SelectField } from "../forms/SelectField";
import { useEffect, useRef, useState } from "react";
import { LoaderCircle, Sparkles } from "lucide-react";
import { getAuthToken, useSignedIn } from "../cloud";
import type { ThreadPaneProps } from "../seams";
import { readText, writeText } from "../storage/textStorage";
import { ChatComposer, CopyButton } from "./chatParts";
import { historyOf } from "./history";
import { requestAssistant } from "./index";
import { ASSISTANT_MODELS, MODEL_STORAGE_KEY, resolveModel } from "./models";

export const ASSISTANT_NOT_CONNECTED =
  "⚠ Not connected. Sign in under Settings → Platform Connection to use the Assistant.";

type Sender = "You" | "Korvel" | "Orlund";

interface AssistantMessage {
  number: number;
  sender: Sender;
  text: string;
  streaming: boolean;
  error: boolean;
}

const TASK_CHIPS = ["Analyze", "Extract", "Verify", "Synthesize"] as const;

export function AssistantPanel({ getAssistantContext }: ThreadPaneProps) {
  const [active, setActive] = useState(false);
  const signedIn = useSignedIn();
  if (!active)
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
        <Sparkles size={26} strokeWidth={1.25} className="text-accent-orange" />
        <div className="text-sm font-medium text-text-primary">Korvel Assistant</div>
        <div className="text-xs text-text-dim">Standby. Tap to activate.</div>
        <button
          type="button"
          onClick={() => setActive(true)}
          className="rounded-md bg-accent-orange px-3 py-1 text-xs font-medium text-on-accent"
        >
          Activate
        </button>
        {!signedIn && (
          <div className="text-[11px] text-text-dim">Connect to Korvel in Settings to enable AI replies</div>
        )}
      </div>
    );
  return <AssistantChat signedIn={signedIn} {...(getAssistantContext ? { getAssistantContext } : {})} />;
}

function AssistantChat({ signedIn, getAssistantContext }: ThreadPaneProps & { signedIn: boolean }) {
  const [modelId, setModelId] = useState(() => resolveModel(readText(MODEL_STORAGE_KEY)).id);
  const [done, setDone] = useState<ReadonlySet<string>>(new Set());
  const [messages, setMessages] = useState<AssistantMessage[]>([]);
  const [input, setInput] = useState("");
  const [running, setRunning] = useState(false);
  const latest = useRef(messages);
  latest.current = messages;
  const counter = useRef(0);
  const cancel = useRef<(() => void) | null>(null);

  // Closing the panel (or turning its pane away from a thread) ends the request with it.
  useEffect(
    () => () => {
      cancel.current?.();
      cancel.current = null;
    },
    [],
  );

  const message = (sender: Sender, text: string, flags: Partial<AssistantMessage> = {}): AssistantMessage => ({
    number: ++counter.current,
    sender,
    text,
    streaming: false,
    error: false,
    ...flags,
  });
  const update = (number: number, change: (message: AssistantMessage) => AssistantMessage) =>
    setMessages((list) => list.map((m) => (m.number === number ? change(m) : m)));

  const chooseModel = (id: string) => {
    setModelId(id);
    writeText(MODEL_STORAGE_KEY, id);
  };

  const send = () => {
    const text = input.trim();
    if (text === "" || cancel.current) return;
    if (!getAuthToken()) {
      setMessages((list) => [...list, message("Korvel", ASSISTANT_NOT_CONNECTED, { error: true })]);
      return;
    }
    setInput("");
    const model = resolveModel(modelId);
    const history = historyOf(
      latest.current.map((m) => ({ role: m.sender === "You" ? "user" : "assistant", text: m.text, error: m.error })),
      text,
    );
    const asked = message("You", text);
    const reply = message(model.provider === "orlund" ? "Orlund" : "Korvel", "", { streaming: true });
    setMessages((list) => [...list, asked, reply]);
    const finish = () => {
      cancel.current = null;
      setRunning(false);
    };
    setRunning(true);
    cancel.current = requestAssistant(
      { provider: model.provider, model: model.id, messages: history, context: getAssistantContext?.() ?? {} },
      {
        onToken: (piece) => update(reply.number, (m) => ({ ...m, text: m.text + piece })),
        onDone: () => {
          update(reply.number, (m) => ({ ...m, streaming: false }));
          finish();
        },
        onError: (failure) => {
          update(reply.number, (m) => ({ ...m, text: `⚠ ${failure}`, streaming: false, error: true }));
          finish();
        },
      },
    );
  };

  const stop = () => {
    cancel.current?.();
    cancel.current = null;
    setRunning(false);
    setMessages((list) =>
      list.filter((m) => !(m.streaming && m.text === "")).map((m) => (m.streaming ? { ...m, streaming: false } : m)),
    );
  };

  const toggleChip = (chip: string) =>
    setDone((set) => {
      const next = new Set(set);
      if (!next.delete(chip)) next.add(chip);
      return next;
    });

  return (
    <div className="flex h-full min-h-0 flex-col text-xs">
      <div className="flex h-9 shrink-0 items-center gap-2 border-b border-border px-3">
        <Sparkles size={14} className="text-accent-orange" />
        <span className="font-medium text-text-primary">Assistant</span>
        <SelectField
          title="AI model"
          aria-label="AI model"
          value={modelId}
          onChange={(event) => chooseModel(event.target.value)}
          wrapperClassName="ml-auto min-w-0"
          className="w-full"
        >
          {ASSISTANT_MODELS.map((model) => (
            <option key={model.id} value={model.id}>
              {model.label}
            </option>
          ))}
        </SelectField>
      </div>
      <div className="shrink-0 border-b border-border px-3 py-2">
        <div className="mb-1 text-[10px] font-semibold uppercase tracking-[0.14em] text-text-secondary">Tasks</div>
        <div className="flex flex-wrap gap-1">
          {TASK_CHIPS.map((chip) => (
            <button
              key={chip}
              type="button"
              aria-pressed={done.has(chip)}
              onClick={() => toggleChip(chip)}
              className={`rounded-full border border-border px-2 py-0.5 ${done.has(chip) ? "text-success line-through" : "text-text-secondary"}`}
            >
              {chip}
            </button>
          ))}
        </div>
      </div>
      <div className="px-3 pt-2 text-[10px] font-semibold uppercase tracking-[0.14em] text-text-secondary">
        Transmission log
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-3 py-2" data-assistant-log>
        {messages.length === 0 ? (
          <div className="text-text-dim">Ask about the focused terminal, the codebase, or what to do next.</div>
        ) : (
          messages.map((m) => (
            <div key={m.number} className="mb-2" data-message={m.sender}>
              <span className="text-text-dim">{m.number}. </span>
              <span className={m.sender === "You" ? "font-medium text-text-primary" : "font-medium text-accent-text"}>
                {m.sender}:
              </span>{" "}
              <span
                className={`whitespace-pre-wrap break-words ${m.error ? "text-danger" : "text-text-primary"}`}
                data-message-text
              >
                {m.text}
              </span>
              {m.streaming && <LoaderCircle size={12} className="ml-1 inline animate-spin text-text-dim" />}
              {!m.streaming && m.text !== "" && <CopyButton text={m.text} />}
            </div>
          ))
        )}
      </div>
      <ChatComposer
        value={input}
        placeholder={signedIn ? "Message Korvel…" : "Connect in Settings to chat…"}
        running={running}
        onChange={setInput}
        onSend={send}
        onStop={stop}
      />
    </div>
  );
}
