// The editor's part of the frame: the file browser's tree and the rail's editor panel.
// Imported once before the root renders.
import { provideFrameParts } from "../seams";
import { EditorTabs } from "./EditorTabs";
import { FileTree } from "./FileTree";

provideFrameParts({ FileTree, EditorTabs });
