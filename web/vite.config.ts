import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The host serves the built files from its own scheme, so every address stays relative.
export default defineConfig({
  root: ".",
  base: "./",
  plugins: [react(), tailwindcss()],
  server: { port: 1420, strictPort: true, host: "localhost" },
  build: {
    outDir: process.env.KORVEL_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
  },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    environment: "node",
    // Many tests drive real git and real processes; a loaded machine must not fail them.
    testTimeout: 20000,
  },
});
