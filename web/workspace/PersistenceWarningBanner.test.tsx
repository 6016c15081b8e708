import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { PersistenceWarningBanner, PersistenceWarningStrip } from "./PersistenceWarningBanner";

describe("PersistenceWarningBanner", () => {
  it("renders nothing before a warning arrives", () => {
    expect(renderToStaticMarkup(<PersistenceWarningBanner />)).toBe("");
  });

  it("shows the message as a status with a Dismiss button", () => {
    const html = renderToStaticMarkup(<PersistenceWarningStrip message="Something & more" onDismiss={() => {}} />);
    expect(html).toContain('role="status"');
    expect(html).toContain("Something &amp; more");
    expect(html).toContain('aria-label="Dismiss"');
  });
});
