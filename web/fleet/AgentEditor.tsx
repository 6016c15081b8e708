// The editor of one agent definition: its name, the command line that starts it and its system
// prompt. Built afresh for each definition, so its fields start from the one it edits.
import { useState } from "react";
import type { AgentDefinition, AgentFields } from "../synced/agentsStore";
import { QUICK_COMMANDS, SYSTEM_PROMPT_MAX, editorVerdict, savedAgentFields } from "./agentEditorRules";

const FIELD_CLASS =
  "w-full rounded border border-border bg-base px-2 py-1.5 text-xs text-text-primary outline-none focus:border-accent-orange";
const LABEL_CLASS = "text-[10px] uppercase tracking-wider text-text-dim";
const BUTTON_CLASS = "qx-press rounded-md border px-3 py-1 text-xs disabled:cursor-not-allowed disabled:opacity-40";

export interface AgentEditorProps {
  initial?: AgentDefinition;
  onCancel(): void;
  onSave(fields: AgentFields): void;
}

export function AgentEditor({ initial, onCancel, onSave }: AgentEditorProps) {
  const [name, setName] = useState(initial?.name ?? "");
  const [cliCommand, setCliCommand] = useState(initial?.cliCommand ?? "claude");
  const [systemPrompt, setSystemPrompt] = useState(initial?.systemPrompt ?? "");
  const verdict = editorVerdict(name, systemPrompt);

  return (
    <form
      data-agent-editor
      className="flex h-full min-h-0 flex-col gap-3 p-4"
      onSubmit={(event) => {
        event.preventDefault();
        if (verdict.canSave) onSave(savedAgentFields(name, cliCommand, systemPrompt));
      }}
    >
      <h2 className="text-sm font-medium text-text-primary">{initial ? "Edit agent" : "New agent"}</h2>
      <label className="flex flex-col gap-1">
        <span className={LABEL_CLASS}>Name</span>
        <input
          data-agent-name
          autoFocus
          className={FIELD_CLASS}
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <div className="flex flex-col gap-1">
        <label htmlFor="agent-editor-cli" className={LABEL_CLASS}>
          CLI command
        </label>
        <div className="flex gap-1">
          {QUICK_COMMANDS.map((command) => (
            <button
              key={command}
              type="button"
              data-quick-command={command}
              aria-pressed={cliCommand === command}
              onClick={() => setCliCommand(command)}
              className={`qx-press rounded border px-2 py-0.5 font-mono text-[11px] ${
                cliCommand === command
                  ? "border-accent-orange text-accent-orange"
                  : "border-border text-text-secondary hover:text-text-primary"
              }`}
            >
              {command}
            </button>
          ))}
        </div>
        <input
          id="agent-editor-cli"
          data-agent-cli
          className={`${FIELD_CLASS} font-mono`}
          value={cliCommand}
          onChange={(event) => setCliCommand(event.target.value)}
        />
      </div>
      <label className="flex min-h-0 flex-col gap-1">
        <span className={LABEL_CLASS}>{`System prompt (${systemPrompt.length}/${SYSTEM_PROMPT_MAX})`}</span>
        <textarea
          data-agent-prompt
          rows={12}
          maxLength={SYSTEM_PROMPT_MAX}
          className={`${FIELD_CLASS} resize-none`}
          value={systemPrompt}
          onChange={(event) => setSystemPrompt(event.target.value)}
        />
      </label>
      <div className="flex items-center justify-end gap-2">
        {verdict.hint !== undefined ? (
          <span data-agent-editor-hint className="mr-auto text-[11px] text-text-dim">
            {verdict.hint}
          </span>
        ) : null}
        <button type="button" onClick={onCancel} className={`${BUTTON_CLASS} border-border text-text-secondary`}>
          Cancel
        </button>
        <button
          type="submit"
          data-agent-save
          disabled={!verdict.canSave}
          title={verdict.saveTooltip}
          className={`${BUTTON_CLASS} border-accent-orange bg-accent-orange text-on-accent`}
        >
          Save
        </button>
      </div>
    </form>
  );
}
