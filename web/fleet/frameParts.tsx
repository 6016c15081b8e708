// The fleet's part of the frame: the Fleet view, loaded with the synced stores at its first
// showing, and the choice of its tab, which the frame may make before that. Imported once
// before the root renders. The swarm store loads at once: a pane respawned before the view was
// ever shown must still carry its swarm agent to the new pane id.
import { Suspense, lazy } from "react";
import type { CommandBlock } from "../records/commandBlock";
import { provideFrameParts } from "../seams";
import { setFleetTab } from "./fleetTab";
import "./swarmStore";

const LoadedFleetView = lazy(() => import("./FleetView").then((module) => ({ default: module.FleetView })));

function FleetView(props: { blocksByPane: ReadonlyMap<string, CommandBlock[]> }) {
  return (
    <Suspense fallback={null}>
      <LoadedFleetView {...props} />
    </Suspense>
  );
}

provideFrameParts({ FleetView, setFleetTab });
