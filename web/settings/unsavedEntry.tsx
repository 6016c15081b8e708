// How a section tells the dialog that it holds typed text not saved yet, so that closing asks
// before dropping it.
import { createContext, useContext, useEffect } from "react";

export type ReportUnsaved = (key: string, dirty: boolean) => void;

export const UnsavedEntryContext = createContext<ReportUnsaved>(() => {});

// Reports again whenever the key or the flag changes, and withdraws the report when the section
// goes away.
export function useUnsavedEntry(key: string, dirty: boolean): void {
  const report = useContext(UnsavedEntryContext);
  useEffect(() => {
    report(key, dirty);
    return () => report(key, false);
  }, [report, key, dirty]);
}
