// The chat with the house model Orlund, at a fast or a deep pace. Its conversation lives as long
// as the panel is mounted.
import { useEffect, useRef, useState } from "react";
import { Bot, LoaderCircle } from "lucide-react";
import { getAuthToken, useSignedIn } from "../cloud";
import { ChatComposer } from "./chatParts";
import { historyOf, withPace, type Pace, type Role } from "./history";
import { requestAssistant } from "./index";

export const SLOW_HINT_MS = 8_000;
export const ORLUND_NOT_CONNECTED =
  "⚠ Not connected. Sign in under Settings → Platform Connection to chat with Orlund.";
export const SLOW_HINT = "He is on it: thinking, searching the web, or waking after idle. Give him a minute.";

interface OrlundMessage {
  number: number;
  role: Role;
  text: string;
  pending: boolean;
  error: boolean;
}

const PACE_TEXT: Record<Pace, string> = {
  fast: "Quick answers. He skips the deliberation.",
  deep: "He thinks it through before answering.",
};

export function OrlundChat() {
  const signedIn = useSignedIn();
  const [messages, setMessages] = useState<OrlundMessage[]>([]);
  const [input, setInput] = useState("");
  const [busy, setBusy] = useState(false);
  const [pace, setPace] = useState<Pace>("deep");
  const [thinking, setThinking] = useState<number | null>(null);
  const [slow, setSlow] = useState(false);
  const latest = useRef(messages);
  latest.current = messages;
  const counter = useRef(0);
  const cancel = useRef<(() => void) | null>(null);
  const slowTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const log = useRef<HTMLDivElement>(null);

  const clearSlow = () => {
    if (slowTimer.current) clearTimeout(slowTimer.current);
    slowTimer.current = null;
    setSlow(false);
  };

  useEffect(
    () => () => {
      cancel.current?.();
      cancel.current = null;
      if (slowTimer.current) clearTimeout(slowTimer.current);
    },
    [],
  );

  useEffect(() => {
    const element = log.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [messages]);

  const message = (role: Role, text: string, flags: Partial<OrlundMessage> = {}): OrlundMessage => ({
    number: ++counter.current,
    role,
    text,
    pending: false,
    error: false,
    ...flags,
  });
  const update = (number: number, change: (message: OrlundMessage) => OrlundMessage) =>
    setMessages((list) => list.map((m) => (m.number === number ? change(m) : m)));

  const finish = () => {
    cancel.current = null;
    clearSlow();
    setBusy(false);
    setThinking(null);
  };

  const send = () => {
    const text = input.trim();
    if (text === "" || cancel.current) return;
    if (!getAuthToken()) {
      // Shown as an error, and so left out of the history of later requests.
      setMessages((list) => [...list, message("assistant", ORLUND_NOT_CONNECTED, { error: true })]);
      return;
    }
    setInput("");
    const history = historyOf(
      latest.current.map((m) => ({ role: m.role, text: m.text, error: m.error })),
      withPace(text, pace),
    );
    const asked = message("user", text);
    const reply = message("assistant", "", { pending: true });
    setMessages((list) => [...list, asked, reply]);
    setBusy(true);
    setThinking(null);
    clearSlow();
    slowTimer.current = setTimeout(() => setSlow(true), SLOW_HINT_MS);
    cancel.current = requestAssistant(
      { provider: "orlund", model: "orlund", messages: history, context: {} },
      {
        onToken: (piece) => update(reply.number, (m) => ({ ...m, text: m.text + piece })),
        onThinking: (chars) => setThinking(chars),
        onDone: () => {
          update(reply.number, (m) => ({ ...m, pending: false }));
          finish();
        },
        onError: (failure) => {
          update(reply.number, (m) => ({ ...m, text: failure, pending: false, error: true }));
          finish();
        },
      },
    );
  };

  const stop = () => {
    cancel.current?.();
    finish();
    setMessages((list) =>
      list.filter((m) => !(m.pending && m.text === "")).map((m) => (m.pending ? { ...m, pending: false } : m)),
    );
  };

  const waitingText = (): string => {
    if (thinking !== null) return `Thinking it through… ${thinking.toLocaleString()} characters so far.`;
    return slow ? SLOW_HINT : "Thinking…";
  };

  return (
    <div className="flex h-full min-h-0 flex-col text-xs">
      <div className="flex h-9 shrink-0 items-center gap-2 border-b border-border px-3">
        <Bot size={14} className="text-accent-orange" />
        <span className="font-medium text-text-primary">Orlund</span>
      </div>
      <div ref={log} className="min-h-0 flex-1 overflow-y-auto px-3 py-2" data-orlund-log>
        {messages.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 text-center">
            <Bot size={26} strokeWidth={1.25} className="text-accent-orange" />
            <div className="text-sm font-medium text-text-primary">Chat with Orlund</div>
            <div className="max-w-[15rem] text-text-dim">
              First reply after a quiet spell can take up to a minute while the model wakes.
            </div>
            {!signedIn && <div className="text-text-dim">Connect to Korvel in Settings to start chatting.</div>}
          </div>
        ) : (
          messages.map((m) =>
            m.role === "user" ? (
              <div key={m.number} className="mb-2 flex justify-end">
                <div
                  className="max-w-[80%] whitespace-pre-wrap break-words rounded-md bg-raised px-2 py-1 text-text-primary"
                  data-message="user"
                >
                  {m.text}
                </div>
              </div>
            ) : (
              <div key={m.number} className="mb-2 flex max-w-[80%] flex-col" data-message="assistant">
                <span className="mb-0.5 text-[10px] text-text-dim">Orlund</span>
                <div
                  className={`whitespace-pre-wrap break-words rounded-md border border-border px-2 py-1 ${m.error ? "text-danger" : "text-text-primary"}`}
                >
                  {m.pending && m.text === "" ? (
                    <span className="text-text-dim" data-waiting>
                      <LoaderCircle size={12} className="mr-1 inline animate-spin" />
                      {waitingText()}
                    </span>
                  ) : (
                    <>
                      <span data-message-text>{m.text}</span>
                      {m.pending && <LoaderCircle size={12} className="ml-1 inline animate-spin text-text-dim" />}
                    </>
                  )}
                </div>
              </div>
            ),
          )
        )}
      </div>
      <div className="shrink-0 border-t border-border px-3 py-2">
        <div className="flex items-center gap-2">
          <div role="group" aria-label="Answer pace" className="flex overflow-hidden rounded-md border border-border">
            {(["fast", "deep"] as const).map((choice) => (
              <button
                key={choice}
                type="button"
                aria-pressed={pace === choice}
                onClick={() => setPace(choice)}
                className={`px-2 py-0.5 ${pace === choice ? "bg-accent-orange text-on-accent" : "text-text-secondary"}`}
              >
                {choice === "fast" ? "Fast" : "Deep"}
              </button>
            ))}
          </div>
          <span className="text-text-dim">{PACE_TEXT[pace]}</span>
        </div>
        <div className="mt-1 text-[10px] text-text-dim">Orlund can be wrong. Check anything that matters.</div>
      </div>
      <ChatComposer
        value={input}
        placeholder={signedIn ? "Message Orlund…" : "Connect in Settings to chat…"}
        running={busy}
        onChange={setInput}
        onSend={send}
        onStop={stop}
      />
    </div>
  );
}
