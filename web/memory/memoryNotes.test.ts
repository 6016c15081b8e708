import { describe, expect, it } from "vitest";
import {
  buildMemoryGraph,
  memoryBacklinks,
  memorySlug,
  noteFileText,
  parseLinks,
  parseNote,
  type MemoryNote,
} from "./memoryNotes";

const note = (file: string, text: string) => parseNote(file, `/w/.korvelmemory/${file}`, text);

describe("note front matter", () => {
  it.each([
    [
      "no front matter",
      "plain.md",
      "Just text\n[[x]]",
      { id: "plain", title: "plain", tags: [], content: "Just text\n[[x]]" },
    ],
    [
      "no closing line",
      "open.md",
      "---\ntitle: Open\nbody",
      { id: "open", title: "open", content: "---\ntitle: Open\nbody" },
    ],
    [
      "a list of tags with quotes and an empty item",
      "a.md",
      "---\ntags: [a, 'b', , c]\n---\nBody",
      { tags: ["a", "b", "c"], content: "Body" },
    ],
    ["tags as text", "a.md", "---\ntags: a, b\n---\n", { tags: ["a", "b"], content: "" }],
    ["a later key wins", "a.md", '---\ntitle: One\ntitle: "Two"\n---\nx', { title: "Two" }],
    [
      "id, title and date, leading blank lines of the body removed",
      "file.md",
      "---\nid: plan\ntitle: 'Plan'\ndate: 2026-01-02\nnote without colon\nother: ignored\n---\n\n\n  Body\n",
      { id: "plan", title: "Plan", date: "2026-01-02", content: "  Body\n" },
    ],
    ["an empty title stays empty", "named.md", "---\ntitle:\n---\nx", { id: "named", title: "" }],
    ["a lone quote is not unquoted", "a.md", '---\ntitle: "\n---\n', { title: '"' }],
    [
      "Windows line ends",
      "w.md",
      "---\r\ntitle: Win\r\ntags: [x]\r\n---\r\nBody\r\n",
      { title: "Win", tags: ["x"], content: "Body\r\n" },
    ],
  ])("%s", (_name, file, text, expected) => {
    expect(note(file, text)).toMatchObject(expected);
  });

  it("an empty list of tags is no tags", () => {
    expect(note("f.md", "---\ntags: []\n---\n")).toMatchObject({ tags: [] });
  });
});

describe("links", () => {
  it.each([
    ["[[Plan|the plan]] and [[plan#Steps]]", ["Plan", "plan"]],
    ["[[ spaced ]] [[|alias only]] [[#anchor]] [[a]][[a]]", ["spaced", "a", "a"]],
    ["[[not closed] [[]] [x]", []],
  ])("%j", (body, expected) => {
    expect(parseLinks(body)).toEqual(expected);
  });
});

describe("memorySlug", () => {
  it.each([
    ["Design: Phase 2 / API", "design-phase-2-api"],
    ["  --Hello__World--  ", "hello-world"],
    ["x".repeat(70), "x".repeat(60)],
    // The cut may leave a trailing hyphen.
    ["a".repeat(59) + " b", "a".repeat(59) + "-"],
  ])("%j gives %j", (title, expected) => {
    expect(memorySlug(title, 0)).toBe(expected);
  });

  it("a title without Latin letters or digits gives note- and the time in base 36", () => {
    expect(memorySlug("日本語のノート", 1_700_000_000_000)).toBe("note-" + (1_700_000_000_000).toString(36));
  });
});

describe("the written front matter", () => {
  it("is six lines, then the body", () => {
    const text = noteFileText({ title: "Plan", tags: ["a", "b"], date: "2026-12-17", id: "plan" }, "Body [[X]]");
    expect(text.split("\n")).toEqual([
      "---",
      "title: Plan",
      "tags: [a, b]",
      "date: 2026-12-17",
      "id: plan",
      "---",
      "Body [[X]]",
    ]);
    expect(noteFileText({ title: "T", tags: [], date: "d", id: "t" }, "")).toContain("tags: []\n");
    // What is written reads back as the same note.
    expect(note("plan.md", text)).toMatchObject({ id: "plan", title: "Plan", tags: ["a", "b"], content: "Body [[X]]" });
  });
});

const withLinks = (file: string, header: string, body: string): MemoryNote =>
  note(file, `---\n${header}\n---\n${body}`);

describe("the graph", () => {
  it.each<[string, MemoryNote[], [string, string][]]>([
    [
      "an alias and an anchor both reach the note",
      [withLinks("plan.md", "title: Plan", ""), withLinks("a.md", "title: A", "[[Plan|the plan]] [[plan#Steps]]")],
      [
        ["a", "plan"],
        ["a", "plan"],
      ],
    ],
    [
      "an id beats another note's equal title",
      [
        withLinks("one.md", "id: target\ntitle: One", ""),
        withLinks("two.md", "id: two\ntitle: target", ""),
        withLinks("src.md", "title: Src", "[[target]]"),
      ],
      [["src", "target"]],
    ],
    ["a self-link gives no edge", [withLinks("me.md", "title: Me", "[[Me]] [[me]]")], []],
    [
      "of Plan and plan, the later is reached",
      [
        withLinks("first.md", "title: Plan", ""),
        withLinks("second.md", "title: plan", ""),
        withLinks("src.md", "", "[[PLAN]]"),
      ],
      [["src", "second"]],
    ],
    ["an unresolved link gives nothing", [withLinks("a.md", "", "[[nowhere]]")], []],
  ])("%s", (_name, notes, edges) => {
    const graph = buildMemoryGraph(notes);
    expect(graph.nodes.map((node) => node.path)).toEqual(notes.map((n) => n.path));
    expect(graph.edges.map((edge) => [edge.source, edge.target])).toEqual(edges);
  });

  it("two notes with one id stay two nodes, and a link between them is an edge", () => {
    const notes = [withLinks("a.md", "id: same\ntitle: A", "[[B]]"), withLinks("b.md", "id: same\ntitle: B", "")];
    const graph = buildMemoryGraph(notes);
    expect(new Set(graph.nodes.map((node) => node.path)).size).toBe(2);
    expect(graph.edges).toEqual([
      { source: "same", target: "same", sourcePath: notes[0]!.path, targetPath: notes[1]!.path },
    ]);
  });
});

describe("backlinks", () => {
  const plan = withLinks("plan.md", "id: plan-id\ntitle: Plan", "[[plan-id]]");
  const byId = withLinks("a.md", "title: A", "[[plan-id]]");
  const byTitle = withLinks("b.md", "title: B", "[[PLAN]]");
  const none = withLinks("c.md", "title: C", "[[A]]");
  const notes = [plan, byId, byTitle, none];

  it.each([
    ["by id or title, in note order, never the note itself", "plan-id", [byId, byTitle]],
    ["an unknown id", "nope", []],
    ["a note nobody links to", "b", []],
  ])("%s", (_name, id, expected) => {
    expect(memoryBacklinks(id, notes)).toEqual(expected);
  });
});
