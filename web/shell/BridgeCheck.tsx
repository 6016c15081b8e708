import { useEffect, useState } from "react";
import { errorMessage, invoke } from "../bridge";
import { PersistenceWarningBanner } from "../workspace/PersistenceWarningBanner";
import "./persistenceProbe";

// A first page that proves the path from the page to the host and back; the application
// frame takes its place.
export function BridgeCheck() {
  const [status, setStatus] = useState("Asking the host…");

  useEffect(() => {
    let live = true;
    invoke<string>("plugin:app|version")
      .then((version) => live && setStatus(`Host answered: version ${version}`))
      .catch((error: unknown) => live && setStatus(`The host did not answer: ${errorMessage(error)}`));
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="flex h-screen flex-col items-center justify-center bg-base text-text-primary">
      <h1 className="qx-font-display text-3xl font-semibold tracking-wide">Korvel</h1>
      <p id="bridge-status" data-testid="bridge-status" className="text-text-secondary">
        {status}
      </p>
      <PersistenceWarningBanner />
    </main>
  );
}
