import { useState } from "react";
import { Check, FolderOpen, Trash2 } from "lucide-react";
import { invoke } from "../bridge";
import { useWorkspaceStore } from "../workspace/store";
import { layoutById } from "../workspace/layouts";
import { LayoutThumbnail } from "../workspace/LayoutThumbnail";
import { ParticleField } from "../art/ParticleField";
import { AccentArtwork } from "../art/AccentArtwork";
import codexUrl from "../art/codex.svg";
import { WizardAgents } from "./WizardAgents";
import {
  countCaption,
  FIRST_CHOICE,
  WIZARD_COUNTS,
  wizardLaunch,
  wizardLayout,
  withFolder,
  withPreset,
  withRecent,
  type ChoiceUpdate,
  type WizardChoice,
} from "./wizardLogic";

// The directory picker answers a path, or nothing when cancelled; a failure is taken as nothing.
async function pickFolder(): Promise<string | null> {
  try {
    const picked = await invoke<unknown>("plugin:dialog|open", { directory: true, multiple: false });
    return typeof picked === "string" && picked !== "" ? picked : null;
  } catch {
    return null;
  }
}

// A new workspace in two steps: the folder and the number of terminals, then an agent per pane.
export function WorkspaceWizard({ onCancel }: { onCancel(): void }) {
  const [step, setStep] = useState<1 | 2>(1);
  const [choice, setChoice] = useState<WizardChoice>(FIRST_CHOICE);
  const launch = (withAgents: boolean) =>
    useWorkspaceStore.getState().launchWorkspace(wizardLaunch(choice, withAgents));

  return (
    <div data-wizard className="relative flex h-full w-full flex-col overflow-hidden">
      <ParticleField className="absolute inset-0" />
      {step === 1 && <AccentArtwork picture={codexUrl} opacity={0.25} size="cover" />}
      <header className="relative flex items-center justify-between border-b border-border px-6 py-3">
        <StepIndicator step={step} />
        <button
          type="button"
          onClick={onCancel}
          className="qx-press rounded-md border border-border px-3 py-1 text-xs text-text-secondary hover:text-text-primary"
        >
          Cancel
        </button>
      </header>
      <div className="qx-scroll-thin relative min-h-0 flex-1 overflow-y-auto">
        <div key={step} className="qx-rise-in mx-auto w-full max-w-4xl px-6 py-6">
          {step === 1 ? (
            <LayoutStep choice={choice} onChange={setChoice} />
          ) : (
            <WizardAgents choice={choice} onChange={setChoice} />
          )}
        </div>
      </div>
      <footer className="relative flex items-center gap-2 border-t border-border px-6 py-3">
        {step === 2 && (
          <button
            type="button"
            onClick={() => setStep(1)}
            className="qx-press rounded-md border border-border px-3 py-1.5 text-sm text-text-secondary hover:text-text-primary"
          >
            Back
          </button>
        )}
        <div className="ml-auto flex gap-2">
          {step === 1 ? (
            <>
              <button
                type="button"
                onClick={() => launch(false)}
                className="qx-press rounded-md border border-border px-3 py-1.5 text-sm text-text-primary hover:border-accent-orange"
              >
                Open Without AI
              </button>
              <button
                type="button"
                onClick={() => setStep(2)}
                className="qx-press rounded-md bg-accent-orange px-3 py-1.5 text-sm font-medium text-on-accent"
              >
                Next: Add AI agents
              </button>
            </>
          ) : (
            <button
              type="button"
              onClick={() => launch(true)}
              className="qx-press rounded-md bg-accent-orange px-3 py-1.5 text-sm font-medium text-on-accent"
            >
              Launch workspace
            </button>
          )}
        </div>
      </footer>
    </div>
  );
}

function StepIndicator({ step }: { step: 1 | 2 }) {
  return (
    <ol className="flex items-center gap-2 text-sm">
      {(["Layout", "Agents"] as const).map((name, index) => {
        const number = index + 1;
        const state = number === step ? "current" : number < step ? "passed" : "later";
        const badge =
          state === "current"
            ? "bg-accent-orange text-on-accent"
            : state === "passed"
              ? "bg-success text-on-accent"
              : "bg-raised text-text-secondary";
        return (
          <li key={name} data-step={state} className="flex items-center gap-2">
            {index > 0 && <span className="text-text-dim">·</span>}
            <span
              className={`flex h-5 w-5 items-center justify-center rounded-full text-[11px] font-semibold ${badge}`}
            >
              {state === "passed" ? <Check size={12} /> : number}
            </span>
            <span className={state === "current" ? "text-text-primary" : "text-text-secondary"}>{name}</span>
          </li>
        );
      })}
    </ol>
  );
}

const sectionHeading = "mb-2 text-[11px] font-semibold uppercase tracking-[0.14em] text-text-secondary";

function LayoutStep({ choice, onChange }: { choice: WizardChoice; onChange: ChoiceUpdate }) {
  const recents = useWorkspaceStore((state) => state.recents);
  const presets = useWorkspaceStore((state) => state.presets);
  const [presetName, setPresetName] = useState("");
  const layout = wizardLayout(choice.count);

  async function chooseFolder() {
    const folder = await pickFolder();
    // Applied to the choice as it is when the picker answers.
    if (folder !== null) onChange((current) => withFolder(current, folder));
  }

  function savePreset() {
    const name = presetName.trim();
    if (name === "") return;
    useWorkspaceStore.getState().savePreset({
      name,
      ...(choice.folder !== undefined ? { folder: choice.folder } : {}),
      layoutId: layout.id,
      mode: "space",
      agents: choice.agents,
    });
    setPresetName("");
  }

  return (
    <div className="flex flex-col gap-6">
      <div>
        <h2 className="text-xl font-semibold text-text-primary">Set up your workspace</h2>
        <p className="text-sm text-text-secondary">Where your terminals will start.</p>
      </div>
      <section>
        <h3 className={sectionHeading}>Working folder</h3>
        <button
          type="button"
          data-wizard-folder
          onClick={() => void chooseFolder()}
          className="qx-plate flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-sm"
        >
          <FolderOpen size={15} className="shrink-0 text-accent-orange" />
          {choice.folder !== undefined ? (
            <span className="truncate text-text-primary">{choice.folder}</span>
          ) : (
            <span className="text-text-dim">Choose a folder…</span>
          )}
        </button>
      </section>
      <section>
        <h3 className={sectionHeading}>How many terminals?</h3>
        <div className="flex flex-wrap gap-2">
          {WIZARD_COUNTS.map((count) => {
            const tile = wizardLayout(count);
            return (
              <button
                key={count}
                type="button"
                data-count-tile={count}
                onClick={() => onChange((current) => ({ ...current, count }))}
                className={`qx-plate flex w-[7.5rem] flex-col items-center gap-2 rounded-lg p-3 text-[11px] text-text-secondary ${
                  count === choice.count ? "qx-plate-active text-text-primary" : ""
                }`}
              >
                <LayoutThumbnail layout={tile} current={count === choice.count} />
                {countCaption(tile)}
              </button>
            );
          })}
        </div>
      </section>
      {recents.length > 0 && (
        <section>
          <h3 className={sectionHeading}>Recent</h3>
          <ul className="flex flex-col gap-1">
            {recents.map((recent) => (
              <li key={`${recent.projectId ?? ""}:${recent.folder}`}>
                <button
                  type="button"
                  data-wizard-recent={recent.folder}
                  onClick={() => onChange((current) => withRecent(current, recent))}
                  className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-raised"
                >
                  <FolderOpen size={14} className="shrink-0 text-accent-orange" />
                  <span className="min-w-0 flex-1 truncate text-text-primary">{recent.folder}</span>
                  {recent.agentCount > 0 && (
                    <span className="shrink-0 rounded-full bg-raised px-2 text-[10px] text-text-secondary">
                      {recent.agentCount} agents
                    </span>
                  )}
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
      <section>
        <h3 className={sectionHeading}>Presets</h3>
        <div className="flex flex-wrap items-center gap-2">
          {presets.map((preset) => (
            <div key={preset.id} data-preset={preset.name} className="qx-plate flex items-center rounded-lg">
              <button
                type="button"
                onClick={() => onChange((current) => withPreset(current, preset))}
                className="flex items-center gap-2 py-1.5 pl-2 pr-1 text-xs text-text-primary"
              >
                <LayoutThumbnail layout={layoutById(preset.layoutId)} current={false} size={28} />
                {preset.name}
              </button>
              <button
                type="button"
                aria-label="Delete preset"
                title="Delete preset"
                onClick={() => useWorkspaceStore.getState().deletePreset(preset.id)}
                className="rounded p-1.5 text-text-dim hover:text-danger"
              >
                <Trash2 size={12} />
              </button>
            </div>
          ))}
          <input
            value={presetName}
            onChange={(event) => setPresetName(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") savePreset();
            }}
            placeholder="New layout preset name"
            aria-label="New layout preset name"
            className="w-48 rounded-md border border-border bg-surface px-2 py-1 text-xs text-text-primary"
          />
          <button
            type="button"
            disabled={presetName.trim() === ""}
            onClick={savePreset}
            className="qx-press rounded-md border border-border px-2 py-1 text-xs text-text-primary disabled:opacity-50"
          >
            + NEW
          </button>
        </div>
      </section>
    </div>
  );
}
