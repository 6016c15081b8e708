// The new-workspace wizard, given to the frame, which shows it in the view "wizard".
import { provideFrameParts } from "../seams";
import { WorkspaceWizard } from "./WorkspaceWizard";

provideFrameParts({ WorkspaceWizard });
