// The memory's view: the notes of `.korvelmemory` as a force-directed graph that bobs and carries
// pulses along its links, with zoom, pan, dragging, the note's side panel and the new-note dialog.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from "react";
import {
  forceCenter,
  forceLink,
  forceManyBody,
  forceSimulation,
  type Simulation,
  type SimulationLinkDatum,
  type SimulationNodeDatum,
} from "d3-force";
import { Maximize2, Network, Plus, RefreshCw } from "lucide-react";
import { useEditorStore } from "../editor/editorStore";
import { ParticleField } from "../art/ParticleField";
import { artClock } from "../art/artClock";
import { EmptyState } from "../art/EmptyState";
import { AccentArtwork } from "../art/AccentArtwork";
import librarianUrl from "../art/librarian.svg";
import { buildMemoryGraph, memoryBacklinks, type MemoryGraphNode, type MemoryNote } from "./memoryNotes";
import { loadMemoryNotes } from "./memoryFiles";
import {
  DRAG_DISTANCE_SQUARED,
  GRAPH_HEIGHT,
  GRAPH_WIDTH,
  advancePulse,
  bobOf,
  bobOffset,
  fitTransform,
  highlightSet,
  pulseOf,
  toGraphPoint,
  zoomAbout,
  type Bob,
  type Pulse,
  type ViewTransform,
} from "./graphView";
import { NewMemoryNoteDialog } from "./NewMemoryNoteDialog";
import { keepPositions, keepSelection, keptAlpha, keptPositions, keptSelection } from "./graphMemory";

interface SimNode extends SimulationNodeDatum {
  key: string;
  node: MemoryGraphNode;
  bob: Bob;
}

interface SimLink extends SimulationLinkDatum<SimNode> {
  source: SimNode;
  target: SimNode;
  sourceKey: string;
  targetKey: string;
  pulse: Pulse;
}

interface Press {
  pointerId: number;
  x: number;
  y: number;
  node: SimNode | null;
  dragged: boolean;
}

const FIT_DELAY_MS = 350;
/** The longest step of the pulses between two drawings of the art's clock, in seconds. */
const MAX_STEP_SECONDS = 0.25;
const NO_FOLDER_TITLE = "Open a workspace folder first";

// Nodes are keyed by their file: two notes may share an id, never a path. A note the graph has
// laid out before starts where it was.
function simulationGraph(
  notes: readonly MemoryNote[],
  positions: ReadonlyMap<string, { x: number; y: number }>,
): { nodes: SimNode[]; links: SimLink[]; restored: boolean } {
  const graph = buildMemoryGraph(notes);
  let restored = graph.nodes.length > 0;
  const nodes = graph.nodes.map((node, i): SimNode => {
    const at = positions.get(node.path);
    if (!at) restored = false;
    return { key: node.path, node, bob: bobOf(i), ...(at ? { x: at.x, y: at.y } : {}) };
  });
  const byKey = new Map(nodes.map((node) => [node.key, node]));
  const links: SimLink[] = [];
  for (const edge of graph.edges) {
    const source = byKey.get(edge.sourcePath);
    const target = byKey.get(edge.targetPath);
    if (!source || !target) continue;
    links.push({ source, target, sourceKey: source.key, targetKey: target.key, pulse: pulseOf(links.length) });
  }
  return { nodes, links, restored };
}

// The drawn place of each node: its simulation position plus its bob.
function drawnPositions(nodes: readonly SimNode[], seconds: number): Map<string, { x: number; y: number }> {
  const drawn = new Map<string, { x: number; y: number }>();
  for (const node of nodes) {
    const offset = bobOffset(node.bob, seconds);
    drawn.set(node.key, { x: (node.x ?? 0) + offset.x, y: (node.y ?? 0) + offset.y });
  }
  return drawn;
}

function pointIn(element: Element, event: { clientX: number; clientY: number }): { x: number; y: number } {
  const box = element.getBoundingClientRect();
  return { x: event.clientX - box.left, y: event.clientY - box.top };
}

export function MemoryGraph() {
  const workingFolder = useEditorStore((state) => state.workingFolder);
  const openFile = useEditorStore((state) => state.openFile);
  const [loaded, setLoaded] = useState<{ folder: string; notes: MemoryNote[] } | null>(null);
  const [selected, setSelectedState] = useState<string | null>(() => keptSelection(workingFolder));
  const [hovered, setHovered] = useState<string | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [view, setView] = useState<ViewTransform>({ tx: 0, ty: 0, s: 1 });
  const [grabbing, setGrabbing] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  const simulationRef = useRef<Simulation<SimNode, SimLink> | null>(null);
  const pressRef = useRef<Press | null>(null);
  // The drawn elements, moved at each frame without a render of the view.
  const edgeEls = useRef(new Map<number, SVGLineElement>());
  const pulseEls = useRef(new Map<number, SVGCircleElement>());
  const nodeEls = useRef(new Map<string, SVGGElement>());
  const viewRef = useRef(view);
  const sizeRef = useRef(size);
  viewRef.current = view;
  sizeRef.current = size;

  const notes = useMemo(() => (loaded && loaded.folder === workingFolder ? loaded.notes : []), [loaded, workingFolder]);
  const graph = useMemo(() => simulationGraph(notes, keptPositions(useEditorStore.getState().workingFolder)), [notes]);

  const setSelected = useCallback(
    (path: string | null) => {
      keepSelection(workingFolder, path);
      setSelectedState(path);
    },
    [workingFolder],
  );
  // Another folder has another selection (none unless it was kept).
  useEffect(() => setSelectedState(keptSelection(workingFolder)), [workingFolder]);

  // Moves every drawn element to its place at the time `now` (page clock, ms).
  const draw = useCallback(
    (now: number) => {
      const drawn = drawnPositions(graph.nodes, now / 1000);
      graph.links.forEach((link, index) => {
        const a = drawn.get(link.sourceKey)!;
        const b = drawn.get(link.targetKey)!;
        const edge = edgeEls.current.get(index);
        if (edge) {
          edge.setAttribute("x1", String(a.x));
          edge.setAttribute("y1", String(a.y));
          edge.setAttribute("x2", String(b.x));
          edge.setAttribute("y2", String(b.y));
        }
        const pulse = pulseEls.current.get(index);
        if (pulse) {
          const t = link.pulse.t;
          pulse.setAttribute("cx", String(a.x + (b.x - a.x) * t));
          pulse.setAttribute("cy", String(a.y + (b.y - a.y) * t));
          pulse.setAttribute("opacity", String(0.85 * Math.sin(Math.PI * t)));
        }
      });
      for (const node of graph.nodes) {
        const at = drawn.get(node.key)!;
        nodeEls.current.get(node.key)?.setAttribute("transform", `translate(${at.x} ${at.y})`);
      }
    },
    [graph],
  );
  // Elements a render has just made (or changed) take their places before the page paints.
  useLayoutEffect(() => draw(performance.now()));

  const reload = useCallback(() => {
    if (!workingFolder) return;
    const folder = workingFolder;
    void loadMemoryNotes(folder).then((found) => {
      // An answer for a folder the editor has left since is dropped.
      if (useEditorStore.getState().workingFolder === folder) setLoaded({ folder, notes: found });
    });
  }, [workingFolder]);

  useEffect(reload, [reload]);

  const fit = useCallback(() => {
    const box = sizeRef.current;
    if (!box) return;
    const next = fitTransform(
      graph.nodes.map((node) => ({ x: node.x ?? 0, y: node.y ?? 0 })),
      box.width,
      box.height,
    );
    if (next) setView(next);
  }, [graph]);
  const fitRef = useRef(fit);
  fitRef.current = fit;
  // Set once the user zooms or pans: the layout's settling then leaves their view alone.
  const viewMovedRef = useRef(false);

  useEffect(() => {
    if (graph.nodes.length === 0) return;
    const simulation = forceSimulation<SimNode>(graph.nodes)
      .force("charge", forceManyBody<SimNode>().strength(-180))
      .force(
        "link",
        forceLink<SimNode, SimLink>(graph.links)
          .id((node) => node.key)
          .distance(80)
          .strength(0.6),
      )
      .force("center", forceCenter(GRAPH_WIDTH / 2, GRAPH_HEIGHT / 2))
      .alphaDecay(0.012)
      .velocityDecay(0.25)
      .alphaMin(0.0008);
    const folder = useEditorStore.getState().workingFolder;
    // Notes that all have their places from before carry on from there instead of being laid
    // out anew: a layout left settled stays, one left moving settles on.
    if (graph.restored) simulation.alpha(keptAlpha(folder));
    simulationRef.current = simulation;
    // While the layout moves (at first, and while a node is dragged) each of its steps is drawn.
    simulation.on("tick", () => draw(performance.now()));
    // The first fit sees the layout still spreading out, with every label tiny; the settled
    // layout is fitted again, once, unless the user has moved the view meanwhile.
    let settled = false;
    viewMovedRef.current = false;
    simulation.on("end", () => {
      keepPositions(folder, graph.nodes, 0);
      if (!settled && !viewMovedRef.current) fitRef.current();
      settled = true;
    });
    const fitTimer = setTimeout(() => fitRef.current(), FIT_DELAY_MS);
    return () => {
      simulation.on("tick", null).on("end", null);
      simulation.stop();
      clearTimeout(fitTimer);
      keepPositions(folder, graph.nodes, simulation.alpha());
      if (simulationRef.current === simulation) simulationRef.current = null;
    };
  }, [graph, draw]);

  // The bob and the pulses move with the page's art, on its clock: a few frames a second, none
  // while the page is hidden or the window has long been without the focus.
  useEffect(() => {
    if (graph.nodes.length === 0) return;
    return artClock().subscribe((now, seconds) => {
      const dt = Math.min(MAX_STEP_SECONDS, Math.max(0, seconds));
      for (const link of graph.links) advancePulse(link.pulse, dt);
      draw(now);
    });
  }, [graph, draw]);

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const measure = () => {
      const rect = box.getBoundingClientRect();
      setSize((current) =>
        current && current.width === rect.width && current.height === rect.height
          ? current
          : { width: rect.width, height: rect.height },
      );
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, [workingFolder, graph.nodes.length]);

  // React listens to the wheel passively; zooming must keep the page from scrolling.
  useEffect(() => {
    const svg = svgRef.current;
    if (!svg) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      viewMovedRef.current = true;
      const at = pointIn(svg, event);
      setView((current) => zoomAbout(current, event.deltaY, at.x, at.y));
    };
    svg.addEventListener("wheel", onWheel, { passive: false });
    return () => svg.removeEventListener("wheel", onWheel);
  }, [workingFolder, graph.nodes.length]);

  function capture(event: ReactPointerEvent) {
    try {
      svgRef.current?.setPointerCapture(event.pointerId);
    } catch {
      // A pointer the page no longer tracks cannot be captured; the press still works without.
    }
  }

  function pressNode(event: ReactPointerEvent, node: SimNode) {
    if (event.button !== 0 || !svgRef.current) return;
    event.stopPropagation();
    capture(event);
    const at = pointIn(svgRef.current, event);
    pressRef.current = { pointerId: event.pointerId, x: at.x, y: at.y, node, dragged: false };
    const graphPoint = toGraphPoint(viewRef.current, at.x, at.y);
    node.fx = graphPoint.x;
    node.fy = graphPoint.y;
    simulationRef.current?.alphaTarget(0.3).restart();
    setGrabbing(true);
  }

  function pressBackground(event: ReactPointerEvent) {
    if (event.button !== 0 || !svgRef.current) return;
    capture(event);
    const at = pointIn(svgRef.current, event);
    pressRef.current = { pointerId: event.pointerId, x: at.x, y: at.y, node: null, dragged: false };
  }

  function move(event: ReactPointerEvent) {
    const press = pressRef.current;
    if (!press || !svgRef.current) return;
    const at = pointIn(svgRef.current, event);
    if (press.node) {
      const graphPoint = toGraphPoint(viewRef.current, at.x, at.y);
      press.node.fx = graphPoint.x;
      press.node.fy = graphPoint.y;
      if ((at.x - press.x) ** 2 + (at.y - press.y) ** 2 > DRAG_DISTANCE_SQUARED) press.dragged = true;
      return;
    }
    const dx = at.x - press.x;
    const dy = at.y - press.y;
    if (dx !== 0 || dy !== 0) viewMovedRef.current = true;
    press.x = at.x;
    press.y = at.y;
    setView((current) => ({ ...current, tx: current.tx + dx, ty: current.ty + dy }));
  }

  function release() {
    const press = pressRef.current;
    pressRef.current = null;
    if (!press?.node) return;
    press.node.fx = null;
    press.node.fy = null;
    simulationRef.current?.alphaTarget(0);
    setGrabbing(false);
    if (!press.dragged) openNote(press.node.node);
  }

  function openNote(node: { path: string }) {
    setSelected(node.path);
    void openFile(node.path);
  }

  const nodeKeys = new Set(graph.nodes.map((node) => node.key));
  const focus = [hovered, selected].find((key) => key !== null && nodeKeys.has(key)) ?? null;
  const highlight = highlightSet(focus, graph.links);
  const selectedNote = notes.find((note) => note.path === selected) ?? null;
  const backlinks = selectedNote ? memoryBacklinks(selectedNote.id, notes) : [];
  const hasFolder = workingFolder !== null && workingFolder !== "";
  const hasNotes = hasFolder && graph.nodes.length > 0;

  const buttonClass =
    "qx-iconbtn flex h-7 items-center gap-1 rounded-md px-2 text-xs text-text-secondary hover:bg-raised hover:text-text-primary disabled:opacity-40 disabled:hover:bg-transparent";

  return (
    <div data-memory-graph className="relative flex h-full flex-col">
      <div className="relative z-10 flex h-9 shrink-0 items-center gap-1 border-b border-border px-3">
        <span className="mr-auto text-xs font-semibold text-text-primary">Korvel Memory</span>
        <button
          type="button"
          disabled={!hasFolder}
          title={hasFolder ? "Create a memory note" : NO_FOLDER_TITLE}
          onClick={() => setDialogOpen(true)}
          className={buttonClass}
        >
          <Plus size={13} />
          Note
        </button>
        <button
          type="button"
          aria-label="Fit to view"
          disabled={!hasNotes}
          title={!hasFolder ? NO_FOLDER_TITLE : hasNotes ? "Fit all notes in view" : "No notes to fit in view"}
          onClick={fit}
          className={buttonClass}
        >
          <Maximize2 size={13} />
        </button>
        <button
          type="button"
          aria-label="Reload"
          disabled={!hasFolder}
          title={hasFolder ? "Reload notes" : NO_FOLDER_TITLE}
          onClick={reload}
          className={buttonClass}
        >
          <RefreshCw size={13} />
        </button>
      </div>
      <div className="relative flex min-h-0 flex-1">
        <ParticleField variant="fog" className="absolute inset-0" />
        {!hasNotes ? (
          <div className="relative min-w-0 flex-1">
            <AccentArtwork
              picture={librarianUrl}
              opacity={0.32}
              position="bottom center"
              className="absolute bottom-0 left-[3%] h-[56%] w-[94%]"
            />
            {/* The message stands in the part above the artwork, which would otherwise lie over
                its hint. */}
            <div className="relative h-[44%] min-h-[13rem]">
              {!hasFolder ? (
                <EmptyState
                  icon={Network}
                  title="No workspace folder open"
                  hint="Open a folder to view and build its memory graph."
                />
              ) : (
                <EmptyState
                  icon={Network}
                  title="No memory notes yet"
                  hint={
                    <>
                      Create a note, or drop markdown files into <code>.korvelmemory/</code>. Link notes with{" "}
                      <code>[[Title]]</code> to grow the graph.
                    </>
                  }
                />
              )}
            </div>
          </div>
        ) : (
          <>
            <div ref={boxRef} className="relative min-w-0 flex-1 overflow-hidden">
              <svg
                ref={svgRef}
                data-memory-svg
                width={size?.width ?? GRAPH_WIDTH}
                height={size?.height ?? GRAPH_HEIGHT}
                className="absolute inset-0 block touch-none select-none"
                style={{ cursor: grabbing ? "grabbing" : "default" }}
                onPointerDown={pressBackground}
                onPointerMove={move}
                onPointerUp={release}
                onPointerCancel={release}
                onPointerLeave={release}
              >
                <defs>
                  {/* Soft edges drawn by gradients: a blur filter on every halo and pulse made
                      each frame filter the whole drawing again. */}
                  <radialGradient id="memory-halo">
                    <stop offset="0%" stopColor="var(--qx-accent-orange)" stopOpacity="1" />
                    <stop offset="60%" stopColor="var(--qx-accent-orange)" stopOpacity="0.8" />
                    <stop offset="100%" stopColor="var(--qx-accent-orange)" stopOpacity="0" />
                  </radialGradient>
                  <radialGradient id="memory-glow">
                    <stop offset="0%" stopColor="var(--qx-accent-orange)" stopOpacity="1" />
                    <stop offset="45%" stopColor="var(--qx-accent-orange)" stopOpacity="1" />
                    <stop offset="100%" stopColor="var(--qx-accent-orange)" stopOpacity="0" />
                  </radialGradient>
                </defs>
                <g
                  data-memory-view={`${view.tx} ${view.ty} ${view.s}`}
                  transform={`translate(${view.tx} ${view.ty}) scale(${view.s})`}
                >
                  {graph.links.map((link, index) => {
                    const lit = !highlight || (highlight.has(link.sourceKey) && highlight.has(link.targetKey));
                    return (
                      <line
                        key={`edge-${index}`}
                        ref={(element) => {
                          if (element) edgeEls.current.set(index, element);
                          else edgeEls.current.delete(index);
                        }}
                        data-memory-edge
                        stroke={lit ? "var(--qx-accent-orange)" : "var(--qx-border)"}
                        strokeOpacity={lit ? 0.45 : 0.12}
                        strokeWidth={1 / view.s}
                      />
                    );
                  })}
                  {graph.links.map((link, index) => {
                    if (highlight && !(highlight.has(link.sourceKey) && highlight.has(link.targetKey))) return null;
                    // The dot of 2.4 with its glow of 3 pixels around it.
                    return (
                      <circle
                        key={`pulse-${index}`}
                        ref={(element) => {
                          if (element) pulseEls.current.set(index, element);
                          else pulseEls.current.delete(index);
                        }}
                        r={(2.4 + 3) / view.s}
                        fill="url(#memory-glow)"
                      />
                    );
                  })}
                  {graph.nodes.map((node) => {
                    const isSelected = node.key === selected;
                    const isHovered = node.key === hovered;
                    const r = isSelected ? 8 : isHovered ? 7.5 : 6;
                    return (
                      <g
                        key={node.key}
                        ref={(element) => {
                          if (element) nodeEls.current.set(node.key, element);
                          else nodeEls.current.delete(node.key);
                        }}
                        data-memory-node={node.node.path}
                        opacity={highlight && !highlight.has(node.key) ? 0.25 : 1}
                        style={{ cursor: grabbing ? "grabbing" : "pointer" }}
                        onPointerDown={(event) => pressNode(event, node)}
                        onPointerEnter={() => setHovered(node.key)}
                        onPointerLeave={() => setHovered((current) => (current === node.key ? null : current))}
                      >
                        <circle
                          r={r + 4}
                          fill="url(#memory-halo)"
                          style={{ opacity: isSelected || isHovered ? 0.18 : 0.07, transition: "opacity 180ms ease" }}
                        />
                        <circle
                          r={r}
                          fill={isSelected ? "var(--qx-accent-orange)" : "var(--qx-text-2)"}
                          stroke={isSelected ? "var(--qx-accent-orange)" : "none"}
                          strokeWidth={isSelected ? 2 : 0}
                        />
                        <text x={r + 4} y={4} fill="var(--qx-text)" fontSize={Math.min(14, 11 / view.s)}>
                          {node.node.title}
                        </text>
                      </g>
                    );
                  })}
                </g>
              </svg>
            </div>
            <aside
              data-memory-side
              className="relative w-[14rem] shrink-0 overflow-y-auto border-l border-border bg-surface/60 p-3 text-xs"
            >
              {selectedNote ? (
                <div className="flex flex-col gap-2">
                  <div className="text-sm font-medium text-text-primary">{selectedNote.title}</div>
                  {selectedNote.tags.length > 0 && (
                    <div className="flex flex-wrap gap-1">
                      {selectedNote.tags.map((tag) => (
                        <span
                          key={tag}
                          className="rounded-full border border-border px-1.5 py-0.5 text-[10px] text-text-secondary"
                        >
                          {tag}
                        </span>
                      ))}
                    </div>
                  )}
                  <div className="mt-2 text-[10px] font-semibold uppercase tracking-[0.12em] text-text-dim">
                    Backlinks
                  </div>
                  {backlinks.length === 0 ? (
                    <div className="text-text-dim">None</div>
                  ) : (
                    backlinks.map((note) => (
                      <button
                        key={note.path}
                        type="button"
                        onClick={() => openNote(note)}
                        className="truncate rounded px-1 py-0.5 text-left text-text-secondary hover:bg-raised hover:text-text-primary"
                      >
                        {"← " + note.title}
                      </button>
                    ))
                  )}
                </div>
              ) : (
                <div className="text-text-dim">Click a node to see its note and backlinks.</div>
              )}
            </aside>
          </>
        )}
      </div>
      {dialogOpen && hasFolder && (
        <NewMemoryNoteDialog workingFolder={workingFolder} onClose={() => setDialogOpen(false)} onCreated={reload} />
      )}
    </div>
  );
}
