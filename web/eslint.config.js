// The front end's lint: TypeScript's checks, the rules of hooks, and the import rules that keep
// the folders in their floors (README, "Where things live"). Run with `npm run lint`.
import { defineConfig } from "eslint/config";
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import { importX } from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";

const here = import.meta.dirname;

// Each folder's floor. A folder imports only folders on lower floors: never one beside it on its
// own floor, never one above. The table in README.md says the same in words.
const FLOORS = [
  [0, "records"],
  [0, "bridge"],
  [0, "theme"],
  [0, "art"],
  [0, "styles"],
  [0, "storage"],
  [0, "monaco"],
  [0, "forms"],
  [1, "seams"],
  [1, "boundary"],
  [2, "files"],
  [2, "cloud"],
  [3, "git"],
  [3, "agents"],
  [3, "editor"],
  [3, "preview"],
  [3, "assistant"],
  [4, "workspace"],
  [5, "terminal"],
  [5, "checkpoints"],
  [5, "synced"],
  [6, "home"],
  [6, "mail"],
  [6, "handoff"],
  [6, "memory"],
  [6, "prompts"],
  [6, "worktrees"],
  [6, "voice"],
  [6, "fleet"],
  [6, "editorView"],
  [7, "frame"],
  [8, "settings"],
  [9, "main.tsx"],
  [9, "automation"],
];

const floorOf = new Map(FLOORS.map(([floor, folder]) => [folder, floor]));

const floorZones = FLOORS.map(([floor, folder]) => ({
  target: `./${folder}`,
  from: FLOORS.filter(([other, name]) => name !== folder && other >= floor).map(([, name]) => `./${name}`),
  message: `${folder} is on floor ${floor}: it imports only folders on lower floors (README, "Where things live").`,
}));

// The test host stands in for the host under the features, so it may use anything below the home view.
const testingZone = {
  target: "./testing",
  from: FLOORS.filter(([floor]) => floor >= floorOf.get("home")).map(([, name]) => `./${name}`),
  message: "testing/ may import only what lies below the home view.",
};

// Inside terminal/: the parts pty/, blocks/ and integration/ stand alone, launch/ builds on
// integration/, and only the folder's top (the pane and its session) joins them.
const TERMINAL_TOP = "./terminal/*";
const terminalPartZone = (part, others) => ({
  target: `./terminal/${part}`,
  from: [TERMINAL_TOP, ...others.map((other) => `./terminal/${other}/**`)],
  message:
    "terminal/'s parts never import the folder's top; pty/, blocks/ and integration/ import no other part, launch/ only integration/.",
});
const terminalZones = [
  terminalPartZone("pty", ["blocks", "integration", "launch"]),
  terminalPartZone("blocks", ["pty", "integration", "launch"]),
  terminalPartZone("integration", ["pty", "blocks", "launch"]),
  terminalPartZone("launch", ["pty", "blocks"]),
];

// Pure modules: plain data and the logic over it, which run alike in the page, in Vitest and
// in the test hooks. They import only records/ and each other: no React, no store, no bridge,
// no package, not even for a type.
const pureFiles = (folder, ...names) => `./${folder}/@(${names.join("|")})`;
const PURE = [
  "./records/**",
  pureFiles("theme", "themeRecords.ts", "shadeColor.ts"),
  pureFiles("art", "particles.ts"),
  pureFiles("files", "paths.ts"),
  pureFiles("cloud", "signInLink.ts", "tokenStore.ts", "signIn.ts", "cloudClient.ts"),
  pureFiles("preview", "browserView.ts"),
  pureFiles("git", "paths.ts", "refs.ts", "branchNames.ts", "checkpointRefs.ts"),
  pureFiles("checkpoints", "checkpointBlocks.ts"),
  pureFiles("synced", "syncEngine.ts"),
  pureFiles("fleet", "kanbanRules.ts", "fleetTab.ts", "swarmRules.ts", "agentEditorRules.ts"),
  pureFiles("assistant", "models.ts", "context.ts", "history.ts", "relay.ts"),
  pureFiles("workspace", "ids.ts", "layouts.ts", "tabs.ts", "placement.ts", "recents.ts"),
  "./terminal/blocks/!(*.test).ts",
  pureFiles("frame", "geometry.ts", "shortcuts.ts", "confirmations.ts"),
  pureFiles("frame/panes", "gridLogic.ts"),
  pureFiles("settings", "numberDraft.ts", "closeRule.ts", "shortcutRows.ts"),
  pureFiles("mail", "agentNotice.ts"),
  pureFiles("handoff", "redactSecrets.ts", "condenseOutput.ts", "brief.ts", "repoState.ts"),
  pureFiles("memory", "memoryNotes.ts", "graphView.ts"),
  pureFiles("editorView", "quickOpenRank.ts", "treeRules.ts", "treeRows.ts", "quickOpenKey.ts"),
  pureFiles("prompts", "promptRecords.ts"),
  pureFiles("voice", "wav.ts", "dictionary.ts", "widgetPlacement.ts"),
];

const pureZone = {
  target: PURE,
  from: "./**",
  except: PURE,
  message:
    "This is a pure module (eslint.config.js, PURE): it imports only records/ and other pure modules, never React, a store, the bridge or a package.",
};

// Test code: the test files, the Node host behind the bridge, the automation entry and the test store.
const TEST_CODE = [
  "**/*.test.ts",
  "**/*.test.tsx",
  "testing/**",
  "files/testing/**",
  "automation/**",
  "workspace/testStore.ts",
];

const testImports = {
  patterns: [
    {
      group: [
        "**/testing",
        "**/testing/**",
        "**/automation",
        "**/automation/**",
        "**/testStore",
        "**/*.test",
        "**/*.test.*",
      ],
      message: "Product code never imports tests, test hosts, the test store or the automation entry.",
    },
  ],
};

export default defineConfig(
  { ignores: ["dist/**", "node_modules/**", "**/*.js", "**/*.mjs"] },
  // A disable comment that silences nothing is stale and fails like any other finding.
  { linterOptions: { reportUnusedDisableDirectives: "error" } },
  js.configs.recommended,
  tseslint.configs.recommendedTypeChecked,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: here } },
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: {
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: `${here}/tsconfig.json` })],
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A leading underscore names a value left out on purpose, as in `{ key: _key, ...rest }`.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
      // Props and records declare their callbacks as method signatures; none of them uses `this`.
      "@typescript-eslint/unbound-method": "off",
      // An async function is how a check that fails becomes a rejected promise rather than a throw.
      "@typescript-eslint/require-await": "off",
      // The host rejects with plain strings (see errorMessage in bridge/), and the test hosts
      // behind the bridge answer the same way.
      "@typescript-eslint/only-throw-error": "off",
      "@typescript-eslint/prefer-promise-reject-errors": "off",
      // Terminal text is full of control bytes, and the patterns that cut it name them.
      "no-control-regex": "off",
    },
  },
  {
    // Matchers such as expect.stringMatching() and parsed JSON are `any` by their own types.
    files: ["**/*.test.ts", "**/*.test.tsx"],
    rules: {
      "@typescript-eslint/no-unsafe-assignment": "off",
      "@typescript-eslint/no-unsafe-return": "off",
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    ignores: ["**/*.test.ts", "**/*.test.tsx"],
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        { basePath: here, zones: [...floorZones, testingZone, ...terminalZones, pureZone] },
      ],
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    ignores: TEST_CODE,
    rules: { "no-restricted-imports": ["error", testImports] },
  },
);
