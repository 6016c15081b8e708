// The memory's note format and the link graph over the notes, as plain text processing: front
// matter, links, ids for new notes, graph edges and backlinks. Reading and writing the files is
// in memoryFiles.ts.

export interface MemoryNote {
  id: string;
  title: string;
  tags: string[];
  date?: string;
  path: string;
  content: string;
  links: string[];
}

export interface MemoryGraphNode {
  id: string;
  title: string;
  tags: string[];
  path: string;
}

export interface MemoryGraphEdge {
  source: string;
  target: string;
  // The two notes' files: ids may repeat across files, paths do not, so the drawing keys on these.
  sourcePath: string;
  targetPath: string;
}

export interface MemoryGraphData {
  nodes: MemoryGraphNode[];
  edges: MemoryGraphEdge[];
}

type HeaderValue = string | string[];

const FENCE = "---";

function unquote(value: string): string {
  if (value.length < 2) return value;
  const first = value[0];
  return (first === '"' || first === "'") && value[value.length - 1] === first ? value.slice(1, -1) : value;
}

/** The header's keys and values and the body; a file without a closed header is all body. */
export function splitFrontMatter(text: string): { header: Map<string, HeaderValue>; body: string } {
  const header = new Map<string, HeaderValue>();
  if (!text.startsWith(FENCE)) return { header, body: text };
  const close = text.search(/\r?\n---/);
  if (close < FENCE.length) return { header, body: text };
  const closeAt = text.indexOf("\n---", close) + 1;
  for (const line of text.slice(FENCE.length, close).split(/\r?\n/)) {
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    const key = line.slice(0, colon).trim();
    const value = line.slice(colon + 1).trim();
    if (key === "tags" && value.startsWith("[") && value.endsWith("]")) {
      header.set(
        key,
        value
          .slice(1, -1)
          .split(",")
          .map((item) => unquote(item.trim()))
          .filter((item) => item !== ""),
      );
    } else {
      header.set(key, unquote(value));
    }
  }
  const body = text.slice(closeAt + FENCE.length).replace(/^\s*\n/, "");
  return { header, body };
}

/** A header value as one text: a list gives its first item, an empty list counts as absent. */
function headerText(value: HeaderValue | undefined): string | undefined {
  if (value === undefined) return undefined;
  return Array.isArray(value) ? value[0] : value;
}

/** The targets of the body's [[links]]: an alias after "|" or an anchor after "#" is cut off. */
export function parseLinks(body: string): string[] {
  const links: string[] = [];
  for (const match of body.matchAll(/\[\[([^\]]+)\]\]/g)) {
    const target = (match[1] as string).split(/[|#]/)[0]!.trim();
    if (target) links.push(target);
  }
  return links;
}

/** One note file as read; `fileName` ends in ".md". */
export function parseNote(fileName: string, path: string, text: string): MemoryNote {
  const stem = fileName.replace(/\.md$/, "");
  const { header, body } = splitFrontMatter(text);
  const tagsValue = header.get("tags");
  const tags =
    tagsValue === undefined
      ? []
      : Array.isArray(tagsValue)
        ? tagsValue
        : tagsValue
            .split(",")
            .map((tag) => tag.trim())
            .filter((tag) => tag !== "");
  const date = headerText(header.get("date"));
  return {
    id: headerText(header.get("id")) ?? stem,
    title: headerText(header.get("title")) ?? stem,
    tags,
    ...(date !== undefined ? { date } : {}),
    path,
    content: body,
    links: parseLinks(body),
  };
}

const SLUG_MAX_CHARS = 60;

/** The id a new note with this title takes before the free-name suffix; `now` in ms. */
export function memorySlug(title: string, now: number = Date.now()): string {
  const slug = title
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, SLUG_MAX_CHARS);
  return slug || `note-${now.toString(36)}`;
}

/** The text of a new note file: the six front-matter lines, then the body. */
export function noteFileText(note: { title: string; tags: string[]; date: string; id: string }, body: string): string {
  return [
    FENCE,
    `title: ${note.title}`,
    `tags: [${note.tags.join(", ")}]`,
    `date: ${note.date}`,
    `id: ${note.id}`,
    FENCE,
  ]
    .map((line) => line + "\n")
    .join("")
    .concat(body);
}

/** The note a link reaches: the one with that id, else the last one with that title in any case. */
function linkResolver(notes: readonly MemoryNote[]): (link: string) => MemoryNote | undefined {
  const byId = new Map<string, MemoryNote>();
  const byTitle = new Map<string, MemoryNote>();
  for (const note of notes) {
    if (!byId.has(note.id)) byId.set(note.id, note);
    byTitle.set(note.title.toLowerCase(), note);
  }
  return (link) => byId.get(link) ?? byTitle.get(link.toLowerCase());
}

// Edges name note ids, but two files may carry the same id; a note is told from another by its
// path, so a note with a shared id still links to others and not to itself.
export function buildMemoryGraph(notes: readonly MemoryNote[]): MemoryGraphData {
  const resolve = linkResolver(notes);
  const nodes = notes.map(({ id, title, tags, path }) => ({ id, title, tags, path }));
  const edges: MemoryGraphEdge[] = [];
  for (const note of notes) {
    for (const link of note.links) {
      const target = resolve(link);
      if (target && target.path !== note.path)
        edges.push({ source: note.id, target: target.id, sourcePath: note.path, targetPath: target.path });
    }
  }
  return { nodes, edges };
}

/** The other notes that link to the note with this id, by its id or its title in any case. */
export function memoryBacklinks(id: string, notes: readonly MemoryNote[]): MemoryNote[] {
  const note = notes.find((candidate) => candidate.id === id);
  if (!note) return [];
  const title = note.title.toLowerCase();
  return notes.filter(
    (other) => other !== note && other.links.some((link) => link === id || link.toLowerCase() === title),
  );
}
