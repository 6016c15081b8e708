// The local-first rules both synced stores share: the dirty, tombstone and in-flight sets,
// pushing creations, updates and deletions in the background, and the pull that merges the
// service's records into the local list. The local list is always what the views show; the
// service only ever catches up with it.

import { answerStatus, type PlatformApi } from "../cloud/cloudClient";

export interface SyncedRecord {
  id: string;
  remoteId?: string;
  projectId?: string;
}

/** The fields the service keeps of a record, as text, for comparing what was sent. */
export type SentFields = Record<string, string>;

/** What differs between tasks and agent definitions. */
export interface SyncKind<R extends SyncedRecord, Remote extends { id: string }> {
  /** The fields an update sends. */
  fields(record: R): SentFields;
  /** Whether the record may be created on the service yet. */
  canCreate(record: R): boolean;
  create(api: PlatformApi, projectId: string, record: R): Promise<Remote>;
  /** What the service holds right after creating a record from these fields. */
  createdFields(sent: SentFields): SentFields;
  /** The fields of a record as the service lists it, in the form `fields` gives. */
  remoteFields(remote: Remote): SentFields;
  update(api: PlatformApi, remoteId: string, fields: SentFields): Promise<unknown>;
  remove(api: PlatformApi, remoteId: string): Promise<unknown>;
  list(api: PlatformApi, projectId: string): Promise<Remote[]>;
  /** A clean record from the service's one, with what only the local record knows. */
  merge(local: R | undefined, remote: Remote, projectId: string): R;
  /** The pulled list in its shown order; `old` is the local list the pull started from. */
  order(next: R[], old: readonly R[]): R[];
}

export interface SyncEngineParts<R extends SyncedRecord, Remote extends { id: string }> {
  kind: SyncKind<R, Remote>;
  loadApi(): Promise<PlatformApi>;
  records(): readonly R[];
  setRecords(records: R[]): void;
  /** Writes the store's whole value, the sets included. */
  persist(): void;
  /** The project a record without one is created for. */
  defaultProject(): string | null;
  dirty: Iterable<string>;
  tombstoned: Iterable<string>;
  /** A record changed here was found deleted on the service and has left the list. */
  gone(record: R): void;
}

// The service's answer for a record it does not have.
const NOT_FOUND = 404;

function sameFields(a: SentFields, b: SentFields): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) if (a[key] !== b[key]) return false;
  return true;
}

/** The elements of a stored list that can be records at all: objects with a text `id`. */
export function storedRecords<R>(list: unknown[]): R[] {
  return list.filter(
    (item): item is R =>
      typeof item === "object" &&
      item !== null &&
      !Array.isArray(item) &&
      typeof (item as { id?: unknown }).id === "string",
  );
}

/** The texts of a stored list, or an empty list when it is none. */
export function storedIds(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

/** The records a view shows: those of the project and those of none; without one, only the latter. */
export function ofProject<R extends SyncedRecord>(records: readonly R[], projectId: string | null): R[] {
  return records.filter(
    (record) => record.projectId === undefined || (projectId !== null && record.projectId === projectId),
  );
}

// The shape of the identifiers this page makes for records of a kind (workspace/ids.ts).
export function isLocalIdOf(kind: string, id: string): boolean {
  return new RegExp(`^${kind}-[0-9a-z]+-[1-9][0-9]*$`).test(id);
}

export function createSyncEngine<R extends SyncedRecord, Remote extends { id: string }>(
  parts: SyncEngineParts<R, Remote>,
) {
  const { kind } = parts;
  const dirty = new Set(parts.dirty);
  const tombstoned = new Set(parts.tombstoned);
  const inFlight = new Set<string>();
  // What the service would hold of each record whose creation was sent and never answered
  // (a time-out, a dropped connection): the service may have made it all the same.
  const unanswered = new Map<string, SentFields>();
  // One request at a time per record: each push waits for the one before it.
  const chains = new Map<string, Promise<void>>();
  // When each remote id reached its record, so that a pull whose listing was asked for
  // before then keeps the record although the listing lacks it.
  let assignments = 0;
  const assignedAt = new Map<string, number>();

  const find = (id: string) => parts.records().find((record) => record.id === id);

  function chain(key: string, step: () => Promise<void>): Promise<void> {
    const next = (chains.get(key) ?? Promise.resolve()).then(step).catch(() => {});
    chains.set(key, next);
    void next.then(() => {
      if (chains.get(key) === next) chains.delete(key);
    });
    return next;
  }

  function replace(id: string, change: (record: R) => R): R | undefined {
    let changed: R | undefined;
    parts.setRecords(parts.records().map((record) => (record.id === id ? (changed = change(record)) : record)));
    return changed;
  }

  function deleteOnService(remoteId: string, key: string): Promise<void> {
    return chain(key, async () => {
      try {
        await kind.remove(await parts.loadApi(), remoteId);
      } catch (error) {
        // Already gone on the service (deleted elsewhere, or an earlier deletion whose answer
        // was lost): nothing is left to delete.
        if (answerStatus(error) !== NOT_FOUND) throw error;
      }
      tombstoned.delete(remoteId);
      parts.persist();
    });
  }

  /**
   * `listed` says the caller has just seen the project's listing: a record whose earlier
   * creation went unanswered is sent again only then, once the listing showed that the service
   * did not make it after all; an edit meanwhile waits for that pull.
   */
  function pushCreation(id: string, project?: string, listed = false): Promise<void> {
    const record = find(id);
    const target = project ?? record?.projectId ?? parts.defaultProject();
    if (!record || !target || record.remoteId || inFlight.has(id)) return Promise.resolve();
    if (unanswered.has(id) && !listed) return Promise.resolve();
    if ((record.projectId !== undefined && record.projectId !== target) || !kind.canCreate(record)) {
      return Promise.resolve();
    }
    inFlight.add(id);
    const sent = kind.fields(record);
    return chain(id, async () => {
      try {
        unanswered.set(id, kind.createdFields(sent));
        const remote = await kind.create(await parts.loadApi(), target, record);
        unanswered.delete(id);
        if (tombstoned.has(id) || !find(id)) {
          // Deleted while its creation was under way: the new remote record goes too.
          tombstoned.delete(id);
          tombstoned.add(remote.id);
          parts.persist();
          void deleteOnService(remote.id, id);
          return;
        }
        assignedAt.set(remote.id, ++assignments);
        // A pull whose listing already held the new record brought it in as one of its own:
        // this record, with what only the page knows of it, takes its place.
        parts.setRecords(parts.records().filter((other) => other.id === id || other.remoteId !== remote.id));
        const noted = replace(id, (current) => ({ ...current, remoteId: remote.id, projectId: target }));
        parts.persist();
        if (noted && !sameFields(kind.fields(noted), kind.createdFields(sent))) {
          // Edited since, or holding what a creation cannot send: the update follows, and
          // only its success makes the record clean.
          void pushUpdate(id);
        } else if (dirty.delete(id)) {
          parts.persist();
        }
      } catch {
        // The creation may be retried; a deletion of the record meanwhile has nothing left to delete.
        if (tombstoned.delete(id)) parts.persist();
      } finally {
        inFlight.delete(id);
      }
    });
  }

  // The service no longer has the record: deleted elsewhere. It leaves the list, and nothing
  // of it is left to send; the store tells the user what was dropped.
  function dropGone(id: string, remoteId: string): void {
    const record = find(id);
    if (!record || record.remoteId !== remoteId) return;
    parts.setRecords(parts.records().filter((other) => other.id !== id));
    dirty.delete(id);
    tombstoned.delete(remoteId);
    parts.persist();
    parts.gone(record);
  }

  function pushUpdate(id: string): Promise<void> {
    const record = find(id);
    if (!record) return Promise.resolve();
    if (!record.remoteId) return pushCreation(id);
    return chain(id, async () => {
      const current = find(id);
      if (!current?.remoteId) return;
      const sent = kind.fields(current);
      const remoteId = current.remoteId;
      try {
        await kind.update(await parts.loadApi(), remoteId, sent);
      } catch (error) {
        if (answerStatus(error) === NOT_FOUND) dropGone(id, remoteId);
        throw error;
      }
      const after = find(id);
      // A change made while the request was under way is still to be sent.
      if (after && sameFields(kind.fields(after), sent) && dirty.delete(id)) parts.persist();
    });
  }

  /**
   * Pairs listed records that no local record knows with unsynced local records not being
   * created right now whose fields equal what the service made of them: the fields a creation
   * would send now, or those of a creation sent earlier and never answered. Each pairs once.
   */
  function adoptions(live: Remote[], known: Map<string | undefined, R>, unsynced: R[]): Map<string, R> {
    const adopted = new Map<string, R>();
    const candidates = unsynced.filter((record) => !inFlight.has(record.id) && kind.canCreate(record));
    for (const remote of live) {
      if (known.has(remote.id)) continue;
      const listed = kind.remoteFields(remote);
      const at = candidates.findIndex((record) => {
        const sent = unanswered.get(record.id);
        return sameFields(kind.createdFields(kind.fields(record)), listed) || (sent && sameFields(sent, listed));
      });
      if (at < 0) continue;
      adopted.set(remote.id, candidates[at]!);
      candidates.splice(at, 1);
    }
    return adopted;
  }

  return {
    dirty: (): string[] => [...dirty],
    tombstoned: (): string[] => [...tombstoned],

    /** Appends a record and sends its creation. */
    add(record: R): void {
      parts.setRecords([...parts.records(), record]);
      parts.persist();
      void pushCreation(record.id);
    },

    /** Merges changes into a record; an existing one is marked dirty and its update sent. */
    update(id: string, changes: Partial<R>): void {
      const changed = replace(id, (record) => ({ ...record, ...changes, id: record.id }));
      if (changed) dirty.add(id);
      parts.persist();
      if (changed) void pushUpdate(id);
    },

    remove(id: string): void {
      const record = find(id);
      if (!record) return;
      parts.setRecords(parts.records().filter((other) => other.id !== id));
      dirty.delete(id);
      unanswered.delete(id);
      if (record.remoteId) {
        tombstoned.add(record.remoteId);
        void deleteOnService(record.remoteId, id);
      } else if (inFlight.has(id)) {
        // Its creation may still succeed: the tombstone has the new record deleted then.
        tombstoned.add(id);
      }
      parts.persist();
    },

    /** Pulls one project; rejects with the listing's failure and then changes nothing. */
    async pull(project: string): Promise<void> {
      const askedAt = assignments;
      const listed = await kind.list(await parts.loadApi(), project);
      const old = parts.records();
      const localIdOf = (remoteId: string) => old.find((record) => record.remoteId === remoteId)?.id ?? remoteId;
      for (const remote of listed) if (tombstoned.has(remote.id)) void deleteOnService(remote.id, localIdOf(remote.id));
      const listedIds = new Set(listed.map((remote) => remote.id));
      // A tombstone the listing lacks may be of a record already gone (a deletion whose answer
      // was lost) or of another project: asking again settles it, a 404 included.
      for (const id of tombstoned) if (!listedIds.has(id) && !inFlight.has(id)) void deleteOnService(id, id);
      const live = listed.filter((remote) => !tombstoned.has(remote.id));
      const liveIds = new Set(live.map((remote) => remote.id));

      const byRemoteId = new Map(old.filter((record) => record.remoteId).map((record) => [record.remoteId, record]));
      const unsyncedHere = old.filter(
        (record) =>
          !record.remoteId &&
          (record.projectId === undefined || record.projectId === project) &&
          !liveIds.has(record.id),
      );
      const adopted = adoptions(live, byRemoteId, unsyncedHere);
      const merged = live.map((remote) => {
        const creation = adopted.get(remote.id);
        if (creation) {
          // Made on the service by a creation of this page whose answer never came: the local
          // record takes the listed one as its own instead of being posted a second time.
          unanswered.delete(creation.id);
          if (sameFields(kind.fields(creation), kind.remoteFields(remote))) {
            dirty.delete(creation.id);
            return kind.merge(creation, remote, project);
          }
          dirty.add(creation.id);
          return { ...creation, remoteId: remote.id, projectId: project };
        }
        const local = byRemoteId.get(remote.id);
        if (local && dirty.has(local.id)) return { ...local, remoteId: remote.id, projectId: project };
        return kind.merge(local, remote, project);
      });
      const adoptedIds = new Set([...adopted.values()].map((record) => record.id));
      const stillUnsynced = unsyncedHere.filter((record) => !adoptedIds.has(record.id));
      const unsyncedElsewhere = old.filter(
        (record) => !record.remoteId && record.projectId !== undefined && record.projectId !== project,
      );
      const syncedUnlisted = old.filter(
        (record) =>
          record.remoteId !== undefined &&
          !liveIds.has(record.remoteId) &&
          (record.projectId !== project || dirty.has(record.id) || (assignedAt.get(record.remoteId) ?? 0) > askedAt),
      );

      parts.setRecords(kind.order([...unsyncedElsewhere, ...syncedUnlisted, ...stillUnsynced, ...merged], old));
      parts.persist();
      for (const remoteId of liveIds) assignedAt.delete(remoteId);
      for (const record of stillUnsynced) void pushCreation(record.id, project, true);
      // A push that failed before is tried again here, not only at the record's next edit.
      for (const record of merged) if (dirty.has(record.id)) void pushUpdate(record.id);
    },

    /** Settles once every push and deletion sent so far has been answered; for tests. */
    async settled(): Promise<void> {
      while (chains.size > 0) await Promise.all([...chains.values()]);
    },
  };
}

export type SyncEngine = ReturnType<typeof createSyncEngine>;
