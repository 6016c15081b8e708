// Ties the synced stores to the workspace store's project binding. Imported once before the
// root renders; the stores themselves load at the first binding.
import { setProjectStoresLoader } from "../workspace/links";

setProjectStoresLoader(() => import("./projectStores").then((module) => module.projectStores));
