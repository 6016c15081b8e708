// Sending and delivering notes: the inbox note file, the pointer line typed into the recipient's
// terminal, the loop guard, and the passes that retry held notes and release paused ones.

import { ScratchNameTaken } from "../agents/scratchFolder";
import { isSafeTypedLine } from "../agents/typedText";
import { errorMessage } from "../bridge/errorMessage";
import { handleBaseOf } from "../agents/mailHandles";
import { createIdMaker } from "../workspace/ids";
import { MAIL_LOOP_CAP, MAIL_LOOP_WINDOW_MS, type MailEnv } from "./mailEnv";
import { MAIL_BODY_KEPT } from "./keptBody";
import type { MailStorePort } from "./mailStore";
import {
  INBOX_FOLDER,
  inboxFileName,
  inboxNoteText,
  inboxPointerPath,
  loopGuard,
  mailPointerLine,
  pairKey,
  parseOutboxNote,
} from "./notes";
import { USER_HANDLE, type MailAgent, type MailMessage } from "./types";

const newMailId = createIdMaker("mail");
const NOTIFY_BODY_CHARS = 140;
// Names of one pair taken in a row before the write gives up: far more notes than one pair
// sends in a burst.
const NAME_ATTEMPTS = 1000;

function notYetLive(handle: string): string {
  return `${handle} is not in an agent session right now. Delivered when it is.`;
}

// Each pane's typing, in order: a note's line, its Enter 400 ms later, and only then the next
// note's line, so that two notes never run together into one submission.
const typing = new Map<string, Promise<void>>();

function typeIntoPane(env: MailEnv, paneId: string, line: string): Promise<boolean> {
  const typed = (typing.get(paneId) ?? Promise.resolve()).then(() => env.inject(paneId, line));
  const finished = typed.then((ok) => (ok ? env.submit(paneId) : undefined)).catch(() => undefined);
  typing.set(paneId, finished);
  void finished.then(() => {
    if (typing.get(paneId) === finished) typing.delete(paneId);
  });
  return typed;
}

// Notes being delivered: a pass that starts meanwhile leaves them alone, so none is typed twice.
const inHand = new Set<string>();

async function once<T>(id: string, fallback: T, deliver: () => Promise<T>): Promise<T> {
  if (inHand.has(id)) return fallback;
  inHand.add(id);
  try {
    return await deliver();
  } finally {
    inHand.delete(id);
  }
}

function current(store: MailStorePort, message: MailMessage): MailMessage {
  return store.messages.find((stored) => stored.id === message.id) ?? message;
}

function changed(store: MailStorePort, message: MailMessage, fields: Partial<MailMessage>): MailMessage {
  store.update(message.id, fields);
  return current(store, { ...message, ...fields });
}

/** Types the pointer line of `message` into `recipient`'s pane; false when it was not typed. */
async function typePointer(env: MailEnv, message: MailMessage, recipient: MailAgent, path: string) {
  const line = mailPointerLine(message.from, recipient.handle, path);
  if (!isSafeTypedLine(line)) return "unsafe" as const;
  return (await typeIntoPane(env, recipient.paneId, line)) ? ("typed" as const) : ("unmounted" as const);
}

export async function deliverMail(
  store: MailStorePort,
  env: MailEnv,
  message: MailMessage,
  recipient: MailAgent,
  pointerPath: string,
): Promise<MailMessage> {
  const fromAgent = message.from !== USER_HANDLE;
  const cap = env.guard?.cap ?? MAIL_LOOP_CAP;
  const windowMs = env.guard?.windowMs ?? MAIL_LOOP_WINDOW_MS;
  if (fromAgent && store.paused) return changed(store, message, { status: "paused", note: "Agent mail is paused" });
  if (fromAgent && loopGuard(store.messages, message.from, message.to, env.now(), cap, windowMs).tripped) {
    const minutes = Math.round(windowMs / 60_000);
    env.notify(
      `${message.from} and ${message.to} are going back and forth`,
      `${cap} notes in ${minutes} minutes. Open Mail to let them continue.`,
    );
    return changed(store, message, {
      status: "paused",
      note: `${message.from} and ${message.to} traded ${cap} notes, waiting for you`,
    });
  }
  if (!recipient.live) return changed(store, message, { status: "held", note: notYetLive(recipient.handle) });
  const typed = await typePointer(env, message, recipient, pointerPath);
  if (typed === "unsafe")
    return changed(store, message, { status: "held", note: "The pointer line failed the safety check" });
  if (typed === "unmounted")
    return changed(store, message, { status: "held", note: `${recipient.handle}'s pane is not mounted` });
  return changed(store, message, { status: "delivered", note: undefined });
}

// Inbox names are made exclusively: a note of the same pair in the same millisecond takes the
// next millisecond rather than overwriting the first.
async function writeInboxNote(env: MailEnv, message: MailMessage, folder: string | undefined) {
  const text = inboxNoteText(message);
  for (let attempt = 0; ; attempt++) {
    const name = inboxFileName(message.at + attempt, message.from, message.to);
    try {
      const saved = await env.write(`${INBOX_FOLDER}/${name}`, text, folder, { createNew: true });
      return { saved, name };
    } catch (error) {
      if (!(error instanceof ScratchNameTaken) || attempt + 1 >= NAME_ATTEMPTS) throw error;
    }
  }
}

/**
 * A note to the user has no file of its own, and the store keeps only the beginning of a long
 * body: the whole of such a note is saved as an inbox note in the sender's folder, so that none
 * of it is lost. Answers the `path` to record, or nothing when the body is kept whole or the
 * file could not be saved (the view then says that the rest was not kept).
 */
async function wholeNoteForUser(env: MailEnv, message: MailMessage): Promise<Pick<MailMessage, "path">> {
  if (message.body.length <= MAIL_BODY_KEPT) return {};
  const sender = env.agents().find((agent) => agent.handle === message.from);
  try {
    const { saved } = await writeInboxNote(env, message, sender?.cwd);
    return { path: saved.path };
  } catch (error) {
    console.warn(`[mail] the whole of a long note from ${message.from} could not be saved`, errorMessage(error));
    return {};
  }
}

export async function sendMail(
  store: MailStorePort,
  env: MailEnv,
  from: string,
  to: string,
  body: string,
): Promise<MailMessage> {
  const message: MailMessage = { id: newMailId(), at: env.now(), from, to, body, status: "held" };
  if (to === USER_HANDLE) {
    const delivered: MailMessage = { ...message, status: "delivered", ...(await wholeNoteForUser(env, message)) };
    store.record(delivered);
    env.notify(`Mail from ${from}`, (body.trim().split(/\r?\n/)[0] ?? "").slice(0, NOTIFY_BODY_CHARS));
    return delivered;
  }
  const recipient = env.agents().find((agent) => agent.handle === to);
  if (!recipient) {
    const unroutable: MailMessage = { ...message, status: "unroutable", note: `No agent is called ${to}` };
    store.record(unroutable);
    return unroutable;
  }
  let written: Awaited<ReturnType<typeof writeInboxNote>>;
  try {
    written = await writeInboxNote(env, message, recipient.cwd);
  } catch (error) {
    const unroutable: MailMessage = {
      ...message,
      status: "unroutable",
      note: `Could not save the message: ${errorMessage(error)}`,
    };
    store.record(unroutable);
    return unroutable;
  }
  const { saved, name } = written;
  const pointerPath = saved.usedFallback ? saved.path : `.korvel/${INBOX_FOLDER}/${name}`;
  const recorded: MailMessage = { ...message, path: saved.path, paneId: recipient.paneId };
  store.record(recorded);
  return once(recorded.id, recorded, () => deliverMail(store, env, recorded, recipient, pointerPath));
}

/** The note's recipient now: its own pane while that pane is in the roster, else its handle's. */
function recipientOf(roster: readonly MailAgent[], message: MailMessage): MailAgent | undefined {
  return (
    (message.paneId !== undefined ? roster.find((agent) => agent.paneId === message.paneId) : undefined) ??
    roster.find((agent) => agent.handle === message.to)
  );
}

type Waiting = { message: MailMessage & { path: string }; recipient: MailAgent };

function waiting(store: MailStorePort, env: MailEnv, matches: (message: MailMessage) => boolean): Waiting[] {
  const roster = env.agents();
  const found: Waiting[] = [];
  for (const message of store.messages) {
    if (!matches(message) || message.path === undefined || inHand.has(message.id)) continue;
    const recipient = recipientOf(roster, message);
    if (recipient) found.push({ message: { ...message, path: message.path }, recipient });
  }
  return found;
}

// One note after another: the loop guard sees the notes delivered before, and a pane's notes
// are typed in the order recorded.
async function deliverEach(list: Waiting[], deliver: (entry: Waiting) => Promise<MailMessage>): Promise<number> {
  let delivered = 0;
  for (const entry of list) {
    const after = await once(entry.message.id, entry.message, () => deliver(entry));
    if (after.status === "delivered") delivered++;
  }
  return delivered;
}

export function retryHeldMail(store: MailStorePort, env: MailEnv): Promise<number> {
  return deliverEach(
    waiting(store, env, (message) => message.status === "held"),
    ({ message, recipient }) =>
      deliverMail(store, env, current(store, message), recipient, inboxPointerPath(message.path, recipient.cwd)),
  );
}

export function releasePausedMail(store: MailStorePort, env: MailEnv): Promise<number> {
  return deliverEach(
    waiting(store, env, (message) => message.status === "paused"),
    ({ message, recipient }) =>
      deliverMail(store, env, current(store, message), recipient, inboxPointerPath(message.path, recipient.cwd)),
  );
}

/** Delivers the pair's paused notes whatever the pause switch and the loop guard say. */
export function releasePair(store: MailStorePort, env: MailEnv, key: string): Promise<number> {
  return deliverEach(
    waiting(store, env, (message) => message.status === "paused" && pairKey(message.from, message.to) === key),
    async ({ message, recipient }) => {
      if (!recipient.live) return changed(store, message, { status: "held", note: notYetLive(recipient.handle) });
      const typed = await typePointer(env, message, recipient, inboxPointerPath(message.path, recipient.cwd));
      if (typed !== "typed") return current(store, message);
      return changed(store, message, { status: "delivered", note: undefined });
    },
  );
}

function sameFolder(a: string, b: string): boolean {
  const plain = (folder: string) => folder.replace(/(?<=.)[\\/]+$/, "");
  return plain(a) === plain(b);
}

/**
 * The one agent of `working` that `word` names: by its handle, else by its name or its handle's
 * base ("Builder" or "builder" for "builder-1") when exactly one of them has it. Agents sharing
 * a folder often write to and sign as each other's names or roles rather than handles.
 */
function agentNamedBy(working: readonly MailAgent[], word: string): MailAgent | undefined {
  const exact = working.find((agent) => agent.handle === word);
  if (exact) return exact;
  const lower = word.trim().toLowerCase();
  const named = working.filter((agent) => agent.name.toLowerCase() === lower || handleBaseOf(agent.handle) === lower);
  return named.length === 1 ? named[0] : undefined;
}

/**
 * Who of the agents working in one folder wrote a note claiming `claim`; an ambiguous or unknown
 * claim falls back to the folder's first agent.
 */
export function outboxSender(working: readonly MailAgent[], claim: string | undefined): MailAgent | undefined {
  return (claim !== undefined ? agentNamedBy(working, claim) : undefined) ?? working[0];
}

/**
 * The handle an outbox note is sent to: the user, any roster agent's exact handle, else the one
 * agent of the note's folder that its recipient names; an unknown name is kept, and the note is
 * then recorded as unroutable under it.
 */
export function outboxRecipient(agents: readonly MailAgent[], working: readonly MailAgent[], to: string): string {
  if (to === USER_HANDLE || agents.some((agent) => agent.handle === to)) return to;
  return agentNamedBy(working, to)?.handle ?? to;
}

/**
 * Sends the note an agent wrote into the outbox of `folder`, as the agent of the roster that
 * works there (the one the note claims, else the first); answers the note sent, if any.
 */
export async function ingestOutboxFile(
  store: MailStorePort,
  env: MailEnv,
  folder: string,
  text: string,
  fileName: string,
): Promise<MailMessage | undefined> {
  const note = parseOutboxNote(text, fileName);
  if (!note) {
    console.warn(`[mail] ${fileName} in the outbox of ${folder} is not a mail note; nothing is sent`);
    return undefined;
  }
  const working = env.agents().filter((agent) => agent.cwd !== undefined && sameFolder(agent.cwd, folder));
  const sender = outboxSender(working, note.from);
  if (!sender) return undefined;
  return sendMail(store, env, sender.handle, outboxRecipient(env.agents(), working, note.to), note.body);
}
