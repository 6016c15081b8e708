// The prompt library's part of the frame: the rail's "Prompts" panel. Imported once before the
// root renders.
import { provideFrameParts } from "../seams";
import { PromptsPanel } from "./PromptsPanel";

provideFrameParts({ PromptsPanel });
