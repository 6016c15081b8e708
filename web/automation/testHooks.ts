// The stores (workspace, editor, prompt library, synced tasks and agents, swarm) and pane input, reachable from the page for
// end-to-end tests and benchmarks, so that they can set up state that no finished screen makes
// yet (for example unsaved editor text) and type into panes as other features do. A build
// entry of its own that the page never loads: the end-to-end harness imports it under
// WebDriver (see tests/e2e/harness.mjs).
import { useEditorStore } from "../editor/editorStore";
import { useSwarmStore } from "../fleet/swarmStore";
import { sendMail } from "../mail/delivery";
import { createMailEnv } from "../mail/mailEnv";
import { mailStorePort, useMailStore } from "../mail/mailStore";
import { usePromptsStore } from "../prompts/promptsStore";
import { useAgentsStore } from "../synced/agentsStore";
import { useTasksStore } from "../synced/tasksStore";
import { sendPaneInput } from "../terminal/paneRegistries";
import { useWorkspaceStore } from "../workspace/store";

declare global {
  interface Window {
    __korvelTest?: {
      editor: typeof useEditorStore;
      workspace: typeof useWorkspaceStore;
      prompts: typeof usePromptsStore;
      tasks: typeof useTasksStore;
      agents: typeof useAgentsStore;
      swarm: typeof useSwarmStore;
    };
    __korvelTerminalTest?: { sendPaneInput: typeof sendPaneInput };
    __korvelMailTest?: {
      mail: typeof useMailStore;
      sendMail(from: string, to: string, body: string): Promise<unknown>;
    };
  }
}

if (typeof navigator !== "undefined" && navigator.webdriver === true) {
  window.__korvelTest = {
    editor: useEditorStore,
    workspace: useWorkspaceStore,
    prompts: usePromptsStore,
    tasks: useTasksStore,
    agents: useAgentsStore,
    swarm: useSwarmStore,
  };
  window.__korvelTerminalTest = { sendPaneInput };
  window.__korvelMailTest = {
    mail: useMailStore,
    sendMail: (from, to, body) => sendMail(mailStorePort(), createMailEnv(), from, to, body),
  };
}
