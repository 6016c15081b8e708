// The handoff's part of the frame: the dialog the pane menu's "Hand off…" opens. Imported once
// before the root renders.
import { provideFrameParts } from "../seams";
import { HandoffDialog } from "./HandoffDialog";

provideFrameParts({ HandoffDialog });
