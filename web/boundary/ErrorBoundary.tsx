import { Component, type ErrorInfo, type ReactNode } from "react";
import { errorMessage } from "../bridge/errorMessage";
import { storageKey } from "../storage/persistence";

export interface ErrorBoundaryProps {
  variant?: "app" | "panel";
  label?: string;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  error: Error | null;
}

// Every local-storage key of the application; the voice store's keys lie outside the prefix.
export function localDataKeys(storage: Pick<Storage, "length" | "key">): string[] {
  const prefix = storageKey("");
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key !== null && key.startsWith(prefix)) keys.push(key);
  }
  return keys;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error: error instanceof Error ? error : new Error(errorMessage(error)) };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("[error-boundary]", this.props.label ?? this.props.variant ?? "app", error, info.componentStack);
  }

  reset = (): void => this.setState({ error: null });

  reload = (): void => window.location.reload();

  resetLocalData = (): void => {
    try {
      for (const key of localDataKeys(localStorage)) localStorage.removeItem(key);
    } catch {
      // Reloading is still the way out.
    }
    this.reload();
  };

  override render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (this.props.variant === "panel") {
      return (
        <div role="alert" className="flex h-full w-full flex-col items-center justify-center gap-2 p-6 text-center">
          <div className="text-sm text-text-primary">The {this.props.label ?? "panel"} hit an error.</div>
          <div className="max-w-full truncate text-xs text-text-dim" title={error.message}>
            {error.message}
          </div>
          <button
            type="button"
            onClick={this.reset}
            className="qx-press mt-1 rounded-md border border-border bg-raised px-3 py-1 text-xs text-text-primary hover:border-accent-orange"
          >
            Try again
          </button>
        </div>
      );
    }
    return (
      <div
        role="alert"
        className="fixed inset-0 flex flex-col items-center justify-center gap-4 bg-base p-10 text-center"
      >
        <h1 className="qx-font-display text-2xl text-text-primary">Korvel hit an unexpected error.</h1>
        <p className="max-w-xl text-sm text-text-secondary">
          Your work in open terminals may be affected. Reloading restarts the app; resetting local data clears saved
          settings/tabs if the error keeps happening.
        </p>
        <pre className="qx-selectable max-w-2xl whitespace-pre-wrap text-xs text-danger">{error.message}</pre>
        <div className="flex gap-3">
          <button
            type="button"
            onClick={this.reload}
            className="qx-press rounded-md bg-accent-orange px-4 py-1.5 text-sm font-medium text-on-accent"
          >
            Reload
          </button>
          <button
            type="button"
            onClick={this.resetLocalData}
            className="qx-press rounded-md border border-border px-4 py-1.5 text-sm text-text-primary hover:border-danger"
          >
            Reset local data
          </button>
        </div>
      </div>
    );
  }
}
