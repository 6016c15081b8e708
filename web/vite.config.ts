import { defineConfig } from "vitest/config";
import type { ManualChunkMeta } from "rollup";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The end-to-end harness imports this entry into the page under WebDriver; the page itself never
// loads it. Its name carries no hash, so the harness can find it.
const AUTOMATION_ENTRY = "assets/automation.js";
const AUTOMATION_SOURCE = "automation/testHooks.ts";

// Whatever the page loads at start stays in the page's own file, as if the automation entry did
// not exist: that entry then imports the page's file (the same module instances) instead of
// splitting the modules they share into a chunk of their own. Lazily imported modules keep
// their chunks.
function pageModules(meta: ManualChunkMeta): Set<string> {
  const found = new Set<string>();
  const entries = [...meta.getModuleIds()].filter(
    (id) => meta.getModuleInfo(id)?.isEntry && !id.endsWith(AUTOMATION_SOURCE),
  );
  const queue = [...entries];
  for (let id = queue.pop(); id !== undefined; id = queue.pop()) {
    if (found.has(id)) continue;
    found.add(id);
    queue.push(...(meta.getModuleInfo(id)?.importedIds ?? []));
  }
  return found;
}

let inPage: Set<string> | null = null;
const freshPageModules = { name: "fresh-page-modules", buildStart: () => void (inPage = null) };

// The host serves the built files from its own scheme, so every address stays relative.
export default defineConfig({
  root: ".",
  base: "./",
  plugins: [react(), tailwindcss(), freshPageModules],
  server: { port: 1420, strictPort: true, host: "localhost" },
  build: {
    outDir: process.env.KORVEL_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    rollupOptions: {
      input: { index: "index.html", automation: AUTOMATION_SOURCE },
      output: {
        entryFileNames: (chunk) => (chunk.name === "automation" ? AUTOMATION_ENTRY : "assets/[name]-[hash].js"),
        manualChunks: (id, meta) => ((inPage ??= pageModules(meta)).has(id) ? "index" : undefined),
      },
    },
  },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    environment: "node",
    // Many tests drive real git and real processes; a loaded machine must not fail them.
    testTimeout: 20000,
  },
});
