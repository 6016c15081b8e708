// The memory's part of the frame: the rail's "Memory" panel. Imported once before the root renders.
import { provideFrameParts } from "../seams";
import { MemoryGraph } from "./MemoryGraph";

provideFrameParts({ MemoryGraph });
