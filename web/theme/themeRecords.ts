// The written themes: eleven interface colours and an eight-colour ANSI palette each.
// Everything else a theme offers is derived from these records (see themes.ts).

export type ThemeKind = "dark" | "light";

export interface AnsiPalette {
  black: string;
  red: string;
  green: string;
  yellow: string;
  blue: string;
  magenta: string;
  cyan: string;
  white: string;
}

export interface ThemeRecord {
  name: string;
  kind: ThemeKind;
  bg: string;
  surface: string;
  raised: string;
  border: string;
  accent: string;
  accent2: string;
  text: string;
  text2: string;
  textDim: string;
  ansi: AnsiPalette;
}

const DARK_ANSI: AnsiPalette = {
  black: "#1a1a1f",
  red: "#ff5555",
  green: "#3fb950",
  yellow: "#ffb347",
  blue: "#58a6ff",
  magenta: "#bc8cff",
  cyan: "#39c5cf",
  white: "#e6edf3",
};

const LIGHT_ANSI: AnsiPalette = {
  black: "#1a1a1a",
  red: "#c0392b",
  green: "#2e8b57",
  yellow: "#b8860b",
  blue: "#2c5aa0",
  magenta: "#8b008b",
  cyan: "#008b8b",
  white: "#5a5a5a",
};

type Chrome = Pick<ThemeRecord, "bg" | "surface" | "raised" | "border" | "text" | "text2" | "textDim">;

// Chrome colours in the field order bg, surface, raised, border, text, text2, textDim.
function chrome(...c: [string, string, string, string, string, string, string]): Chrome {
  return { bg: c[0], surface: c[1], raised: c[2], border: c[3], text: c[4], text2: c[5], textDim: c[6] };
}

function theme(
  name: string,
  kind: ThemeKind,
  accent: string,
  accent2: string,
  colours: Chrome,
  ansi: Partial<AnsiPalette>,
): ThemeRecord {
  const base = kind === "dark" ? DARK_ANSI : LIGHT_ANSI;
  return { name, kind, accent, accent2, ...colours, ansi: { ...base, ...ansi } };
}

function fullAnsi(...c: [string, string, string, string, string, string, string, string]): AnsiPalette {
  return { black: c[0], red: c[1], green: c[2], yellow: c[3], blue: c[4], magenta: c[5], cyan: c[6], white: c[7] };
}

// Twenty dark themes, then five light ones; this order is the order of every theme list.
// Every text colour of every theme, the dimmed one too, reads at 4.5:1 or more on the theme's
// background and surface, and primary, secondary and dimmed text keep that order of emphasis
// (themes.test.ts checks it). The dimmed colours are each theme's own hue, lightened (dark) or
// darkened (light) until they read; Solar's three text colours are darker than its classic
// values, whose secondary and dimmed text reach only 2.5 to 3.3:1 on its cream.
export const THEMES: readonly ThemeRecord[] = [
  theme(
    "Korvel",
    "dark",
    "#ff6b35",
    "#ff2d2d",
    chrome("#0a0a0f", "#0d1117", "#131a24", "#1a2332", "#e6edf3", "#7d8590", "#787e86"),
    { red: "#ff2d2d" },
  ),
  theme(
    "Void",
    "dark",
    "#7c5cff",
    "#ff4d6d",
    chrome("#07060d", "#0c0a16", "#151226", "#221d3a", "#e8e6f5", "#8f89b0", "#7d7894"),
    { red: "#ff4d6d", green: "#4ade80", blue: "#7c5cff", magenta: "#c084fc", cyan: "#22d3ee" },
  ),
  theme(
    "Ghost",
    "dark",
    "#9aa5b1",
    "#cbd2d9",
    chrome("#0e1013", "#13161a", "#1b1f25", "#262b33", "#e4e8ec", "#939ba5", "#7c828a"),
    { red: "#e06c75", green: "#98c379", blue: "#7fa6c9", magenta: "#b3a0d6", cyan: "#7fc7c2" },
  ),
  theme(
    "Plasma",
    "dark",
    "#ff3df0",
    "#ff2d6d",
    chrome("#0c0510", "#120818", "#1d0f26", "#2d1739", "#f5e8f7", "#a88bb0", "#88748f"),
    { red: "#ff2d6d", green: "#5ef0b0", yellow: "#ffd166", blue: "#9b8cff", magenta: "#ff3df0", cyan: "#5ee0f0" },
  ),
  theme(
    "Carbon",
    "dark",
    "#4d9fff",
    "#ff6b6b",
    chrome("#0f0f10", "#161617", "#1f1f21", "#2b2b2e", "#e8e8ea", "#9a9aa0", "#808085"),
    {},
  ),
  theme(
    "Hex",
    "dark",
    "#39ff14",
    "#ffea00",
    chrome("#050805", "#0a0f0a", "#111a11", "#1b2a1b", "#d8f5d0", "#7fa878", "#698366"),
    { green: "#39ff14", yellow: "#ffea00", cyan: "#14ffd1" },
  ),
  theme(
    "Neon Tokyo",
    "dark",
    "#f038ff",
    "#ff2d6d",
    chrome("#0f0f1a", "#151625", "#1e2033", "#2a2d45", "#e0e4f5", "#8d93b8", "#7d819c"),
    { red: "#f7768e", green: "#9ece6a", yellow: "#e0af68", blue: "#7aa2f7", magenta: "#bb9af7", cyan: "#7dcfff" },
  ),
  theme(
    "Obsidian",
    "dark",
    "#00d4c8",
    "#ff5d5d",
    chrome("#08090b", "#0e1013", "#161a1e", "#20262b", "#e3eaea", "#85959a", "#768083"),
    { cyan: "#00d4c8" },
  ),
  theme(
    "Nebula",
    "dark",
    "#a78bfa",
    "#f472b6",
    chrome("#0d0a18", "#130f22", "#1c1730", "#2a2345", "#ece8fa", "#9d95bf", "#817a9c"),
    { red: "#f472b6", green: "#6ee7b7", blue: "#818cf8", magenta: "#a78bfa", cyan: "#67e8f9" },
  ),
  theme(
    "Storm",
    "dark",
    "#5eb1ff",
    "#ff8c42",
    chrome("#0b1017", "#10171f", "#18212c", "#233040", "#e2eaf2", "#8a9aad", "#768292"),
    { yellow: "#ff8c42", blue: "#5eb1ff" },
  ),
  theme(
    "Infrared",
    "dark",
    "#ff3b3b",
    "#ff7847",
    chrome("#0e0707", "#150b0b", "#201212", "#321c1c", "#f3e6e4", "#b08d89", "#8d7778"),
    { red: "#ff3b3b", green: "#d6a85e", yellow: "#ff7847", blue: "#c97f7f", magenta: "#ff6b9d", cyan: "#e0a0a0" },
  ),
  theme(
    "Nova",
    "dark",
    "#ffaa33",
    "#ff5e3a",
    chrome("#0e0b07", "#15110b", "#201a11", "#30271a", "#f3ece0", "#ad9d84", "#877d6b"),
    { red: "#ff5e3a", green: "#c9d65e", yellow: "#ffaa33" },
  ),
  theme(
    "Stealth",
    "dark",
    "#4a7c6f",
    "#7c4a4a",
    chrome("#0b0d0c", "#101312", "#171b19", "#222826", "#d5dcd8", "#86918c", "#78807c"),
    { green: "#6f9c8a", cyan: "#5a9c92" },
  ),
  theme(
    "Hologram",
    "dark",
    "#22d3ee",
    "#38bdf8",
    chrome("#06101a", "#0a1622", "#11202f", "#1a3042", "#e0f4fa", "#86a8b8", "#6a8491"),
    { green: "#5eead4", blue: "#38bdf8", magenta: "#a5b4fc", cyan: "#22d3ee" },
  ),
  {
    name: "Dracula",
    kind: "dark",
    accent: "#bd93f9",
    accent2: "#ff5555",
    ...chrome("#21222c", "#282a36", "#343746", "#44475a", "#f8f8f2", "#bdbdd0", "#8692b9"),
    ansi: fullAnsi("#21222c", "#ff5555", "#50fa7b", "#f1fa8c", "#bd93f9", "#ff79c6", "#8be9fd", "#f8f8f2"),
  },
  theme(
    "Synthwave",
    "dark",
    "#ff2daa",
    "#02d7f2",
    chrome("#140b22", "#1a102b", "#25183a", "#362452", "#f4e9ff", "#a996c4", "#877a9e"),
    { red: "#fe4450", green: "#72f1b8", yellow: "#fede5d", blue: "#03edf9", magenta: "#ff2daa", cyan: "#02d7f2" },
  ),
  theme(
    "Cybernetics",
    "dark",
    "#00ffcc",
    "#ff0066",
    chrome("#05080a", "#0a1013", "#10191d", "#1a282e", "#dff7f2", "#80a39c", "#6b837e"),
    { red: "#ff0066", green: "#00ffcc", magenta: "#ff66cc", cyan: "#00e5ff" },
  ),
  theme(
    "Quantum",
    "dark",
    "#7df9ff",
    "#c77dff",
    chrome("#080a14", "#0d101d", "#151a2c", "#212840", "#e6f0ff", "#8e9bbd", "#747e99"),
    { green: "#80ffea", blue: "#7df9ff", magenta: "#c77dff" },
  ),
  theme(
    "Mecha",
    "dark",
    "#ff7a18",
    "#facc15",
    chrome("#0c0d0f", "#131518", "#1c1f23", "#2a2e34", "#ececea", "#9c9f9f", "#7e8184"),
    { red: "#ff5252", green: "#84cc16", yellow: "#facc15", blue: "#60a5fa" },
  ),
  theme(
    "Abyss",
    "dark",
    "#2563eb",
    "#0ea5e9",
    chrome("#030712", "#06101f", "#0c1a30", "#152845", "#dce6f5", "#7f93b3", "#717f97"),
    { blue: "#2563eb", cyan: "#0ea5e9" },
  ),
  theme(
    "Paper",
    "light",
    "#d2691e",
    "#c0392b",
    chrome("#f5f5f0", "#ffffff", "#ececec", "#d8d8d0", "#1a1a1a", "#5a5a5a", "#6d6d6d"),
    {},
  ),
  theme(
    "Chalk",
    "light",
    "#3b82f6",
    "#ef4444",
    chrome("#f4f6f8", "#ffffff", "#e9edf1", "#d5dbe1", "#1c2330", "#566070", "#69707a"),
    { red: "#ef4444", green: "#16a34a", blue: "#3b82f6" },
  ),
  {
    name: "Solar",
    kind: "light",
    accent: "#b58900",
    accent2: "#cb4b16",
    ...chrome("#fdf6e3", "#fffbf0", "#f3ecd6", "#e6dcc0", "#50646a", "#5d6a6c", "#677171"),
    ansi: fullAnsi("#073642", "#dc322f", "#859900", "#b58900", "#268bd2", "#d33682", "#2aa198", "#586e75"),
  },
  {
    name: "Arctic",
    kind: "light",
    accent: "#5e81ac",
    accent2: "#bf616a",
    ...chrome("#eceff4", "#f8f9fb", "#e5e9f0", "#d8dee9", "#2e3440", "#4c566a", "#626a79"),
    ansi: fullAnsi("#2e3440", "#bf616a", "#a3be8c", "#ebcb8b", "#5e81ac", "#b48ead", "#88c0d0", "#4c566a"),
  },
  theme(
    "Ivory",
    "light",
    "#8b5cf6",
    "#e11d48",
    chrome("#fbf8f1", "#fffdf8", "#f1ece0", "#e2dccd", "#22201c", "#5f5a50", "#757067"),
    { red: "#e11d48", blue: "#2563eb", magenta: "#8b5cf6" },
  ),
];
