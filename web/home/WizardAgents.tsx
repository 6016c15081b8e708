import { agentDisplayName, QUICK_PICK_COMMANDS } from "../agents/agentClis";
import type { AgentConfig } from "../records/workspace";
import { AccentArtwork } from "../art/AccentArtwork";
import ascensionUrl from "../art/ascension.svg";
import { editAgents, quickPick, wizardLayout, type ChoiceUpdate, type WizardChoice } from "./wizardLogic";

const field = "w-full rounded-md border border-border bg-surface px-2 py-1 text-xs text-text-primary";

// The wizard's second step: one card per pane, each with the agent to start there or none.
export function WizardAgents({ choice, onChange }: { choice: WizardChoice; onChange: ChoiceUpdate }) {
  const panes = wizardLayout(choice.count).panes;
  const edit = (index: number, change: Partial<AgentConfig>) =>
    onChange((current) => ({ ...current, agents: editAgents(current.agents, panes, index, change) }));

  return (
    <div className="flex gap-6">
      <div className="flex min-w-0 flex-1 flex-col gap-4">
        <div>
          <h2 className="text-xl font-semibold text-text-primary">Add AI agents</h2>
          <p className="text-sm text-text-secondary">
            Assign a CLI agent to each terminal. Each pane auto-runs its command on launch in{" "}
            {choice.folder ?? "your home folder"}. Leave blank for a plain shell.
          </p>
        </div>
        {Array.from({ length: panes }, (_, index) => {
          const agent = choice.agents[index];
          return (
            <section key={index} data-agent-card={index + 1} className="qx-plate flex flex-col gap-2 rounded-lg p-3">
              <div className="flex items-center justify-between">
                <h3 className="text-sm font-medium text-text-primary">Pane {index + 1}</h3>
                <div className="flex gap-1">
                  {QUICK_PICK_COMMANDS.map((command) => (
                    <button
                      key={command}
                      type="button"
                      data-quick-pick={command}
                      aria-pressed={agent?.cliCommand === command}
                      title={agentDisplayName(command)}
                      onClick={() => edit(index, quickPick(agent, command))}
                      className={`qx-press rounded px-2 py-0.5 font-mono text-[11px] ${
                        agent?.cliCommand === command
                          ? "bg-accent-orange text-on-accent"
                          : "border border-border text-text-secondary hover:text-text-primary"
                      }`}
                    >
                      {command}
                    </button>
                  ))}
                </div>
              </div>
              <input
                value={agent?.name ?? ""}
                onChange={(event) => edit(index, { name: event.target.value })}
                placeholder="Agent name (e.g. Claude Code)"
                aria-label="Agent name"
                className={field}
              />
              <input
                value={agent?.cliCommand ?? ""}
                onChange={(event) => edit(index, { cliCommand: event.target.value })}
                placeholder="CLI command (e.g. claude)"
                aria-label="CLI command"
                className={`${field} font-mono`}
              />
              <input
                value={agent?.initialPrompt ?? ""}
                onChange={(event) => edit(index, { initialPrompt: event.target.value })}
                placeholder="Initial prompt / task (optional)"
                aria-label="Initial prompt"
                className={field}
              />
            </section>
          );
        })}
      </div>
      <div className="relative hidden w-[18rem] shrink-0 xl:block">
        <AccentArtwork picture={ascensionUrl} opacity={0.5} className="sticky top-0 h-[70vh] w-full" />
      </div>
    </div>
  );
}
