// The chats' part of the frame: the assistant serves the thread panes and the rail's "assistant"
// panel, the house-model chat the rail's "orlund" panel.
import { provideFrameParts } from "../seams";
import { AssistantPanel } from "./AssistantPanel";
import { OrlundChat } from "./OrlundChat";

provideFrameParts({ AssistantPanel, HouseModelChat: OrlundChat });
