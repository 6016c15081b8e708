// The composer as the pane menu opens it: from the pane's own agent, to any other one, sent as
// the user.

import type { PaneMenuActions } from "../../seams";
import { sendFromUser } from "../mailActions";
import { useMailAgents } from "../roster";
import { MessageComposer } from "./MessageComposer";

export function MailComposer({ pane, anchor, onClose }: PaneMenuActions) {
  const agents = useMailAgents();
  const own = agents.find((agent) => agent.paneId === pane.id);
  return (
    <MessageComposer
      anchor={anchor}
      from={own}
      agents={agents}
      onSend={(to, text) => {
        void sendFromUser(to, text);
        onClose();
      }}
      onClose={onClose}
    />
  );
}
