// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// React's test mode: updates inside act() are applied before act() returns.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// A fresh persistence module per test: its one warning per page load must not leak across tests.
async function freshBanner() {
  vi.resetModules();
  const persistence = await import("../storage/persistence");
  const { PersistenceWarningBanner } = await import("./PersistenceWarningBanner");
  return { persistence, PersistenceWarningBanner };
}

// Damages a stored value so that reading it raises the page's one persistence warning.
function raiseWarning(persistence: typeof import("../storage/persistence")) {
  localStorage.setItem("korvel.damaged", "{not json");
  persistence.readPersisted("korvel.damaged", () => null, null);
}

describe("PersistenceWarningBanner", () => {
  let host: HTMLElement;
  let root: Root;
  beforeEach(() => {
    localStorage.clear();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    host = document.createElement("div");
    document.body.appendChild(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    vi.restoreAllMocks();
  });

  it("renders nothing before a warning arrives, then the warning once it does", async () => {
    const { persistence, PersistenceWarningBanner } = await freshBanner();
    act(() => root.render(<PersistenceWarningBanner />));
    // Mounted with its effects run: listening, and still empty.
    expect(host.innerHTML).toBe("");

    act(() => raiseWarning(persistence));
    expect(host.querySelector('[role="status"]')?.textContent).toContain("korvel.damaged");
  });

  it("shows a warning raised before it mounted, and goes when dismissed", async () => {
    const { persistence, PersistenceWarningBanner } = await freshBanner();
    raiseWarning(persistence);
    act(() => root.render(<PersistenceWarningBanner />));
    expect(host.querySelector('[role="status"]')).not.toBeNull();

    act(() => host.querySelector<HTMLButtonElement>('button[aria-label="Dismiss"]')!.click());
    expect(host.innerHTML).toBe("");
  });

  it("shows the message as a status with a Dismiss button", async () => {
    const { PersistenceWarningStrip } = await import("./PersistenceWarningBanner");
    const html = renderToStaticMarkup(<PersistenceWarningStrip message="Something & more" onDismiss={() => {}} />);
    expect(html).toContain('role="status"');
    expect(html).toContain("Something &amp; more");
    expect(html).toContain('aria-label="Dismiss"');
  });
});
