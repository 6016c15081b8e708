// Opens the voice companion app through the desktop's handler of its address scheme, and says
// what to do when nothing seems to have opened.
import { useEffect, useRef, useState } from "react";
import { VOICE_APP_ADDRESS, VOICE_HINT, VOICE_HINT_MS, VOICE_MISSING } from "./homeLogic";

export function useVoiceLauncher(open: (address: string) => Promise<unknown>): {
  message: string | null;
  launch(): Promise<void>;
} {
  const [message, setMessage] = useState<string | null>(null);
  const attempt = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(
    () => () => {
      attempt.current += 1;
      stopTimer();
    },
    [],
  );

  async function launch(): Promise<void> {
    // A newer attempt owns the message: an older answer or its removal never touches it.
    const mine = ++attempt.current;
    stopTimer();
    setMessage(null);
    try {
      await open(VOICE_APP_ADDRESS);
    } catch {
      if (mine === attempt.current) setMessage(VOICE_MISSING);
      return;
    }
    if (mine !== attempt.current) return;
    setMessage(VOICE_HINT);
    timer.current = setTimeout(() => {
      timer.current = null;
      setMessage(null);
    }, VOICE_HINT_MS);
  }

  return { message, launch };
}
