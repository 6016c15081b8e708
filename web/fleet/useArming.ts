// The first click of a two-click removal: it arms one item for a while; a first click on
// another item moves the arming there, and it falls back on its own and when the view unmounts.
import { useCallback, useEffect, useRef, useState } from "react";

export const ARM_MS = 3_000;

export function useArming(): { armed: string | null; arm(id: string): void; disarm(): void } {
  const [armed, setArmed] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const disarm = useCallback(() => {
    clearTimeout(timer.current);
    setArmed(null);
  }, []);
  const arm = useCallback((id: string) => {
    clearTimeout(timer.current);
    setArmed(id);
    timer.current = setTimeout(() => setArmed(null), ARM_MS);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return { armed, arm, disarm };
}
