// The worktrees view, given to the frame's view router. Imported once before the root renders.
import { provideFrameParts } from "../seams";
import { WorktreesPanel } from "./WorktreesPanel";

provideFrameParts({ WorktreesPanel });
