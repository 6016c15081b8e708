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
    <main
      style={{
        height: "100vh",
        margin: 0,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        background: "#101114",
        color: "#e8e8ea",
        fontFamily: "system-ui, sans-serif",
      }}
    >
      <h1 style={{ fontWeight: 600, letterSpacing: "0.02em" }}>Korvel</h1>
      <p id="bridge-status" data-testid="bridge-status">
        {status}
      </p>
      <PersistenceWarningBanner />
    </main>
  );
}
