// The mail service the workspace frame runs once: the roster's home folder, a watch on the
// outbox of every folder where an agent works (and of the home folder), and the retry of held
// notes a while after any pane's liveness changes.

import { useEffect, useMemo, useSyncExternalStore } from "react";
import { homeFolder } from "../bridge/folders";
import { retryHeldMail, ingestOutboxFile } from "./delivery";
import { createMailEnv } from "./mailEnv";
import { mailStorePort } from "./mailStore";
import { livenessVersion, onLivenessChange, rosterHome, setRosterHome } from "./liveness";
import { watchOutbox } from "./outbox";
import { useMailAgents } from "./roster";

export const HELD_RETRY_MS = 3_000;

function ingest(folder: string, text: string, fileName: string) {
  return ingestOutboxFile(mailStorePort(), createMailEnv(), folder, text, fileName);
}

export function useMailService(): void {
  useEffect(() => {
    homeFolder().then(
      (folder) => setRosterHome(folder.replace(/(?<=.)[\\/]+$/, "")),
      () => {
        // Without the home folder, panes without a folder of their own get no outbox yet.
      },
    );
  }, []);

  const agents = useMailAgents();
  useSyncExternalStore(onLivenessChange, livenessVersion);
  const home = rosterHome();
  const folderKey = useMemo(() => {
    const folders = new Set(agents.flatMap((agent) => (agent.cwd !== undefined ? [agent.cwd] : [])));
    if (home !== undefined) folders.add(home);
    return [...folders].sort().join("\n");
  }, [agents, home]);

  // One watch per folder, kept across changes of the set; a watch still starting when its
  // folder leaves the set is stopped as soon as it has started.
  const watches = useMemo(() => new Map<string, Promise<() => void>>(), []);
  useEffect(() => {
    const wanted = new Set(folderKey.split("\n").filter(Boolean));
    for (const [folder, started] of watches) {
      if (wanted.has(folder)) continue;
      watches.delete(folder);
      void started.then((stop) => stop());
    }
    for (const folder of wanted) if (!watches.has(folder)) watches.set(folder, watchOutbox(folder, ingest));
  }, [folderKey, watches]);
  useEffect(
    () => () => {
      for (const started of watches.values()) void started.then((stop) => stop());
      watches.clear();
    },
    [watches],
  );

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const unlisten = onLivenessChange(() => {
      clearTimeout(timer);
      timer = setTimeout(() => void retryHeldMail(mailStorePort(), createMailEnv()), HELD_RETRY_MS);
    });
    return () => {
      unlisten();
      clearTimeout(timer);
    };
  }, []);
}
