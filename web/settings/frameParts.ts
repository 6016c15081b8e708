// The settings dialog, given to the frame, which opens it from the title bar, the home view and
// Ctrl+,. Imported once before the root renders.
import { provideFrameParts } from "../seams";
import { SettingsDialog } from "./SettingsDialog";

provideFrameParts({ SettingsDialog });
