// The settings dialog, which the frame opens from the title bar, the home view and Ctrl+,, and
// the update banner it mounts under the title bar, given to the frame. Imported once before the
// root renders.
import { provideFrameParts } from "../seams";
import { SettingsDialog } from "./SettingsDialog";
import { UpdateBanner } from "./UpdateBanner";

provideFrameParts({ SettingsDialog, UpdateBanner });
