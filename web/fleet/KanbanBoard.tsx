// The Kanban board of the bound cloud project's tasks: status columns, cards dragged between
// them, a task added with the plus button, the sync with the service, and the task dialog.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type DragEndEvent,
} from "@dnd-kit/core";
import { BookOpen, Plus, RefreshCw } from "lucide-react";
import oculusUrl from "../art/oculus.svg";
import { AccentArtwork } from "../art/AccentArtwork";
import { goneNotice, useTasksStore, visibleTasks, type Task } from "../synced/tasksStore";
import { KanbanTaskDialog } from "./KanbanTaskDialog";
import { ProjectPicker } from "./ProjectPicker";
import { COLUMNS, DRAG_START_DISTANCE_PX, deletesOnClose, shownColumns, type Column } from "./kanbanRules";

const CARD_DELAY_STEP_MS = 35;
const CARD_DELAY_MAX_MS = 210;

const accentOf = (column: Column) => `var(${column.accent}, var(--qx-text-dim))`;

function CardFace({ task }: { task: Task }) {
  return (
    <>
      <div className={`line-clamp-2 text-xs ${task.instructions ? "text-text-primary" : "italic text-text-dim"}`}>
        {task.instructions || "(untitled)"}
      </div>
      <div className="mt-1 flex items-center gap-1 text-[10px] text-text-dim">
        {task.taskKnowledge ? <BookOpen size={10} aria-label="Has knowledge" /> : null}
        <span>{new Date(task.createdAt).toLocaleDateString()}</span>
      </div>
    </>
  );
}

const CARD_CLASS = "rounded-md border border-border bg-surface p-2 text-left outline-none";

function TaskCard({ task, index, onOpen }: { task: Task; index: number; onOpen(): void }) {
  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({ id: task.id });
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    onOpen();
  };
  return (
    <div
      ref={setNodeRef}
      {...attributes}
      {...listeners}
      data-task-card={task.id}
      onClick={onOpen}
      onKeyDown={onKeyDown}
      className={`qx-rise-in cursor-grab hover:border-border-active focus-visible:border-accent-orange ${CARD_CLASS}`}
      style={{
        animationDelay: `${Math.min(index * CARD_DELAY_STEP_MS, CARD_DELAY_MAX_MS)}ms`,
        opacity: isDragging ? 0.35 : undefined,
      }}
    >
      <CardFace task={task} />
    </div>
  );
}

// The card under the pointer while it is dragged, drawn above everything.
function DraggedCard({ task }: { task: Task }) {
  return (
    <div
      data-dragged-card={task.id}
      className={`cursor-grabbing ${CARD_CLASS}`}
      style={{ transform: "scale(1.03) rotate(1.5deg)", boxShadow: "0 12px 28px rgba(0, 0, 0, 0.45)" }}
    >
      <CardFace task={task} />
    </div>
  );
}

function BoardColumn({ column, tasks, onOpen }: { column: Column; tasks: Task[]; onOpen(id: string): void }) {
  const { setNodeRef, isOver } = useDroppable({ id: column.status });
  const accent = accentOf(column);
  return (
    <div
      ref={setNodeRef}
      data-kanban-column={column.status}
      className="relative flex min-h-0 min-w-0 flex-1 flex-col overflow-hidden rounded-lg border bg-base/60"
      style={{
        borderColor: isOver ? accent : "var(--qx-border)",
        background: isOver ? `color-mix(in srgb, ${accent} 8%, transparent)` : undefined,
      }}
    >
      <div className="absolute inset-x-0 top-0 h-px" style={{ background: accent }} />
      <div className="flex items-center gap-2 px-3 py-2 text-xs font-medium" style={{ color: accent }}>
        <span className="h-2 w-2 rounded-full" style={{ background: accent }} />
        <span data-column-label>{column.label}</span>
        <span
          data-column-count
          className="ml-auto rounded-full bg-raised px-1.5 text-[10px] leading-4 text-text-secondary"
        >
          {tasks.length}
        </span>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-auto px-2 pb-2">
        {tasks.length === 0 ? (
          <div className="py-6 text-center text-[11px] text-text-dim">Drop tasks here</div>
        ) : (
          tasks.map((task, index) => (
            <TaskCard key={task.id} task={task} index={index} onOpen={() => onOpen(task.id)} />
          ))
        )}
      </div>
    </div>
  );
}

export function KanbanBoard() {
  const tasks = useTasksStore((state) => state.tasks);
  const projectId = useTasksStore((state) => state.projectId);
  const syncing = useTasksStore((state) => state.syncing);
  const syncError = useTasksStore((state) => state.syncError);
  const goneTask = useTasksStore((state) => state.goneTask);
  const shown = useMemo(() => visibleTasks({ tasks, projectId }), [tasks, projectId]);
  const columns = shownColumns(shown);
  const [openId, setOpenId] = useState<string | null>(null);
  const [draggedId, setDraggedId] = useState<string | null>(null);
  // The task the plus button just added, which closing its dialog unsaved takes away again.
  const justAdded = useRef<string | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DRAG_START_DISTANCE_PX } }));

  useEffect(() => {
    void useTasksStore.getState().pullFromPlatform();
  }, []);

  const openTask = shown.find((task) => task.id === openId);
  const dragged = shown.find((task) => task.id === draggedId);
  // A pull that took the task away closes its dialog.
  useEffect(() => {
    if (openId !== null && !openTask) setOpenId(null);
  }, [openId, openTask]);

  const open = (id: string) => {
    justAdded.current = null;
    setOpenId(id);
  };
  const add = () => {
    const task = useTasksStore.getState().addTask("");
    justAdded.current = task.id;
    setOpenId(task.id);
  };
  const close = () => {
    const store = useTasksStore.getState();
    const task = store.tasks.find((candidate) => candidate.id === openId);
    if (task && deletesOnClose(task, justAdded.current)) store.deleteTask(task.id);
    justAdded.current = null;
    setOpenId(null);
  };
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDraggedId(null);
    const column = COLUMNS.find((candidate) => candidate.status === over?.id);
    if (column && columns.includes(column)) useTasksStore.getState().moveTask(String(active.id), column.status);
  };

  return (
    <div data-kanban-board className="relative flex h-full min-h-0 flex-col gap-2 p-3">
      <div className="flex items-center gap-2">
        <h2 className="qx-font-display text-sm text-text-primary">Kanban</h2>
        <ProjectPicker />
        <button
          type="button"
          onClick={add}
          className="qx-press ml-auto flex items-center gap-1 rounded-md border border-border bg-raised px-2 py-1 text-xs text-text-primary hover:border-accent-orange"
        >
          <Plus size={12} /> Task
        </button>
        <button
          type="button"
          title="Sync with KorvelMCP"
          aria-label="Sync with KorvelMCP"
          onClick={() => void useTasksStore.getState().pullFromPlatform()}
          className="qx-iconbtn flex h-7 w-7 items-center justify-center rounded-md text-text-secondary hover:text-text-primary"
        >
          <RefreshCw size={13} className={syncing ? "animate-spin" : ""} />
        </button>
      </div>
      {!syncing && syncError ? (
        <div data-sync-error className="truncate text-[11px] text-danger" title={syncError}>
          {syncError}
        </div>
      ) : null}
      {goneTask ? (
        <div
          data-sync-notice
          role="status"
          className="flex flex-wrap items-center gap-2 text-[11px] text-text-secondary"
        >
          <span className="min-w-[12rem] flex-1 break-words">{goneNotice(goneTask)}</span>
          <button
            type="button"
            onClick={() => useTasksStore.getState().restoreGoneTask()}
            className="shrink-0 rounded border border-border px-2 py-0.5 text-text-primary hover:bg-raised"
          >
            Add it again
          </button>
          <button
            type="button"
            onClick={() => useTasksStore.getState().dismissGoneTask()}
            className="shrink-0 rounded border border-border px-2 py-0.5 text-text-primary hover:bg-raised"
          >
            Dismiss
          </button>
        </div>
      ) : null}
      <div className="relative flex min-h-0 flex-1 gap-2">
        <AccentArtwork picture={oculusUrl} opacity={0.2} />
        <DndContext
          sensors={sensors}
          onDragStart={({ active }) => setDraggedId(String(active.id))}
          onDragCancel={() => setDraggedId(null)}
          onDragEnd={onDragEnd}
        >
          {columns.map((column) => (
            <BoardColumn
              key={column.status}
              column={column}
              tasks={shown.filter((task) => task.status === column.status)}
              onOpen={open}
            />
          ))}
          <DragOverlay zIndex={1000}>{dragged ? <DraggedCard task={dragged} /> : null}</DragOverlay>
        </DndContext>
      </div>
      {openTask ? <KanbanTaskDialog key={openTask.id} task={openTask} onClose={close} /> : null}
    </div>
  );
}
