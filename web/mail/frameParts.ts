// The mail feature's parts of the frame: the agent liveness and the agents' desktop
// notifications, fed from every pane's blocks; the mail service; the roster the pane chrome
// reads; the Mail view and the pane menu's composer. Imported once before the root renders.

import { useMemo } from "react";
import { provideFrameParts, type MailRoster } from "../seams";
import { notifyAgentState, pruneNotifyState } from "./agentNotifications";
import { pruneAgentLiveness, updateAgentLiveness } from "./liveness";
import { useMailService } from "./mailService";
import { useMailStore } from "./mailStore";
import { useMailAgents } from "./roster";
import { MailComposer } from "./view/MailComposer";
import { MailView } from "./view/MailView";

function useMailRoster(): MailRoster {
  const agents = useMailAgents();
  const messages = useMailStore((state) => state.messages);
  return useMemo(
    () => ({
      handleOf: (paneId) => agents.find((agent) => agent.paneId === paneId)?.handle ?? null,
      waitingFor: (handle) =>
        messages.filter(
          (message) => message.to === handle && (message.status === "held" || message.status === "paused"),
        ).length,
      hasOtherAgents: (paneId) => agents.some((agent) => agent.paneId !== paneId),
    }),
    [agents, messages],
  );
}

provideFrameParts({
  notifyAgentState,
  pruneNotifyState,
  updateAgentLiveness,
  pruneAgentLiveness,
  useMailService,
  useMailRoster,
  MailView,
  MailComposer,
});
