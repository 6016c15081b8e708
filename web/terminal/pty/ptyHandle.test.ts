import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ListenerList } from "./listeners";
import { MAX_READS_IN_FLIGHT, PtyHandle, QUIET_ANSWERS, READ_CHUNK_BYTES, type PtyInvoke } from "./ptyHandle";
import { spawnPty } from "./pty";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// A host whose answers the test hands out one by one.
class FakeHost {
  calls: { cmd: string; args: Record<string, unknown> }[] = [];
  spawn = deferred<number>();
  exit = deferred<number>();
  reads: Deferred<Uint8Array>[] = [];
  failures = new Map<string, string>();

  invoke: PtyInvoke = <T>(cmd: string, args: Record<string, unknown>): Promise<T> => {
    this.calls.push({ cmd, args });
    const name = cmd.replace("plugin:pty|", "");
    const failure = this.failures.get(name);
    if (failure !== undefined) return Promise.reject(failure);
    switch (name) {
      case "spawn":
        return this.spawn.promise as Promise<T>;
      case "exitstatus":
        return this.exit.promise as Promise<T>;
      case "read": {
        const read = deferred<Uint8Array>();
        this.reads.push(read);
        return read.promise as Promise<T>;
      }
      default:
        return Promise.resolve(null as T);
    }
  };

  named(name: string) {
    return this.calls.filter((c) => c.cmd === `plugin:pty|${name}`);
  }

  lastRead(): Deferred<Uint8Array> {
    const read = this.reads.at(-1);
    if (!read) throw new Error("no read is pending");
    return read;
  }
}

let host: FakeHost;
let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  host = new FakeHost();
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

async function running(options = { cols: 80, rows: 24 }): Promise<PtyHandle> {
  const handle = new PtyHandle(host.invoke, "bash", ["-l"], options);
  host.spawn.resolve(7);
  await settle();
  return handle;
}

describe("spawn", () => {
  it.each([
    ["a list", ["-l", "-i"], ["-l", "-i"]],
    ["one string", "-l", ["-l"]],
    ["nothing", undefined, []],
  ])("sends the arguments given as %s", (_what, args, expected) => {
    new PtyHandle(host.invoke, "bash", args, { cols: 100, rows: 30 });
    expect(host.calls[0]).toEqual({
      cmd: "plugin:pty|spawn",
      args: {
        file: "bash",
        args: expected,
        termName: "Terminal",
        cols: 100,
        rows: 30,
        cwd: null,
        env: {},
        encoding: null,
        handleFlowControl: null,
        flowControlPause: null,
        flowControlResume: null,
      },
    });
  });

  it("passes the options it was given", () => {
    const passedOn = {
      cwd: "/src",
      env: { A: "1" },
      encoding: "utf8",
      handleFlowControl: false,
      flowControlPause: "\x13",
      flowControlResume: "\x11",
    };
    new PtyHandle(host.invoke, "zsh", [], { name: "xterm", ...passedOn });
    expect(host.calls[0]?.args).toMatchObject({ termName: "xterm", cols: null, rows: null, ...passedOn });
  });

  it("sets the pid and starts the read loop and the exit wait once the spawn resolves", async () => {
    const handle = new PtyHandle(host.invoke, "bash", [], { cols: 80, rows: 24 });
    expect(handle.pid).toBeUndefined();
    expect(host.calls).toHaveLength(1);
    host.spawn.resolve(3);
    await settle();
    expect(handle.pid).toBe(3);
    expect(host.calls.slice(1)).toEqual([
      { cmd: "plugin:pty|read", args: { pid: 3 } },
      { cmd: "plugin:pty|exitstatus", args: { pid: 3 } },
    ]);
  });

  it("logs a rejected spawn and makes none of the calls that wait for it", async () => {
    const handle = new PtyHandle(host.invoke, "nope", [], { cols: 80, rows: 24 });
    handle.write("ls\r");
    handle.resize(100, 40);
    const killed = handle.kill();
    host.spawn.reject('Could not start "nope": No such file or directory (os error 2)');
    await expect(killed).resolves.toBeUndefined();
    await settle();
    expect(host.calls).toHaveLength(1);
    expect(handle.pid).toBeUndefined();
    expect(errors.mock.calls).toEqual([
      ["Spawn error: ", 'Could not start "nope": No such file or directory (os error 2)'],
    ]);
  });

  it("tells its owner why the spawn was rejected, also when the owner subscribes afterwards", async () => {
    const handle = new PtyHandle(host.invoke, "bash", [], { cols: 80, rows: 24, cwd: "/gone" });
    const early: unknown[] = [];
    handle.onSpawnError((error) => early.push(error));
    host.spawn.reject('Could not start "bash" in "/gone": No such file or directory (os error 2)');
    await settle();
    const late: unknown[] = [];
    handle.onSpawnError((error) => late.push(error));
    expect(early).toEqual(['Could not start "bash" in "/gone": No such file or directory (os error 2)']);
    expect(late).toEqual(early);
  });
});

describe("read loop", () => {
  it("delivers each chunk in order and stops quietly at the end of the output", async () => {
    const handle = await running();
    const chunks: Uint8Array[] = [];
    handle.onData((chunk) => chunks.push(chunk));
    host.lastRead().resolve(Uint8Array.of(104, 105));
    await settle();
    host.lastRead().resolve(Uint8Array.of(10));
    await settle();
    host.lastRead().reject("EOF");
    await settle();
    expect(chunks).toEqual([Uint8Array.of(104, 105), Uint8Array.of(10)]);
    expect(host.named("read")).toHaveLength(3);
    expect(errors).not.toHaveBeenCalled();
  });

  it.each([
    ["full", READ_CHUNK_BYTES],
    ["a byte short of full, as a terminal hands over a flood", READ_CHUNK_BYTES - 1],
    ["half full", READ_CHUNK_BYTES / 2],
  ])(
    "keeps more reads asked for while answers come %s, up to a limit, and back to one after a few short answers in a row",
    async (_what, length) => {
      const handle = await running();
      const chunks: Uint8Array[] = [];
      handle.onData((chunk) => chunks.push(chunk));
      const full = (byte: number) => new Uint8Array(length).fill(byte);
      let answered = 0;
      const inFlight = () => host.reads.length - answered;
      const answer = async (chunk: Uint8Array) => {
        host.reads[answered++]!.resolve(chunk);
        await settle();
        return inFlight();
      };
      const seen: number[] = [];
      for (let i = 0; i < 8; i++) seen.push(await answer(full(i)));
      expect(seen).toEqual([2, 4, 8, 16, 32, 64, 128, 256].map((n) => Math.min(n, MAX_READS_IN_FLIGHT)));
      // One short answer between full ones, as the rest of what the terminal had, changes nothing.
      seen.length = 0;
      const short = (byte: number) => new Uint8Array(READ_CHUNK_BYTES / 2 - 1).fill(byte);
      for (let i = 0; i < 3; i++) seen.push(await answer(short(i)), await answer(full(i)));
      expect(seen).toEqual(new Array<number>(6).fill(MAX_READS_IN_FLIGHT));
      // Short answers in a row mean a pause: no more reads are asked for until the ones already
      // asked for are answered, and then one at a time.
      seen.length = 0;
      for (let i = 0; i < QUIET_ANSWERS - 1 + MAX_READS_IN_FLIGHT + 1; i++) seen.push(await answer(short(i)));
      expect(seen).toEqual([
        ...new Array<number>(QUIET_ANSWERS - 1).fill(MAX_READS_IN_FLIGHT),
        ...Array.from({ length: MAX_READS_IN_FLIGHT - 1 }, (_, i) => MAX_READS_IN_FLIGHT - 1 - i),
        1,
        1,
      ]);
      expect(chunks).toHaveLength(8 + 6 + QUIET_ANSWERS - 1 + MAX_READS_IN_FLIGHT + 1);
    },
  );

  it("keeps no more reads asked for than its read-ahead when that is lowered mid-flood, and loses and reorders nothing", async () => {
    const handle = await running();
    const chunks: Uint8Array[] = [];
    handle.onData((chunk) => chunks.push(chunk));
    let answered = 0;
    const answer = async (byte: number) => {
      host.reads[answered++]!.resolve(new Uint8Array(READ_CHUNK_BYTES).fill(byte));
      await settle();
      return host.reads.length - answered;
    };
    for (let i = 0; i < 6; i++) await answer(i);
    expect(host.reads.length - answered).toBe(MAX_READS_IN_FLIGHT);
    handle.readAhead = 4;
    const seen: number[] = [];
    for (let i = 6; i < 6 + MAX_READS_IN_FLIGHT + 2; i++) seen.push(await answer(i % 256));
    expect(seen.at(-1)).toBe(4);
    expect(Math.max(...seen.slice(MAX_READS_IN_FLIGHT - 4))).toBeLessThanOrEqual(4);
    expect(chunks.map((chunk) => chunk[0])).toEqual(
      Array.from({ length: 6 + MAX_READS_IN_FLIGHT + 2 }, (_, i) => i % 256),
    );
  });

  it("asks for no read while its reads are held, delivers those already asked for, and reads on once released", async () => {
    const handle = await running();
    const chunks: number[] = [];
    handle.onData((chunk) => chunks.push(chunk[0]!));
    let answered = 0;
    const answer = async (byte: number) => {
      host.reads[answered++]!.resolve(new Uint8Array(READ_CHUNK_BYTES).fill(byte));
      await settle();
    };
    for (let i = 0; i < 3; i++) await answer(i);
    const asked = host.reads.length;
    expect(asked - answered).toBeGreaterThan(1);
    handle.holdReads(true);
    for (let i = 3; answered < asked; i++) await answer(i);
    await settle();
    // Everything asked for arrived, in order, and nothing more was asked for.
    expect(host.reads.length).toBe(asked);
    expect(chunks).toEqual(Array.from({ length: asked }, (_, i) => i));
    handle.holdReads(false);
    await settle();
    expect(host.reads.length).toBeGreaterThan(asked);
    await answer(200);
    expect(chunks.at(-1)).toBe(200);
  });

  it("ends its read loop when killed while its reads are held", async () => {
    const handle = await running();
    let ended = 0;
    handle.onReadEnd(() => (ended += 1));
    handle.holdReads(true);
    host.reads[0]!.resolve(new Uint8Array(READ_CHUNK_BYTES));
    await settle();
    expect(host.reads).toHaveLength(1);
    void handle.kill();
    await settle();
    expect(ended).toBe(1);
    expect(host.reads).toHaveLength(1);
  });

  it("delivers chunks in the order their reads were asked for, whatever order the answers come in", async () => {
    const handle = await running();
    const chunks: number[] = [];
    handle.onData((chunk) => chunks.push(chunk[0]!));
    const full = (byte: number) => new Uint8Array(READ_CHUNK_BYTES).fill(byte);
    host.reads[0]!.resolve(full(0));
    await settle();
    expect(host.reads).toHaveLength(3);
    host.reads[2]!.resolve(Uint8Array.of(2));
    await settle();
    expect(chunks).toEqual([0]);
    host.reads[1]!.resolve(full(1));
    await settle();
    expect(chunks).toEqual([0, 1, 2]);
  });

  it("ends at the first end of output among the reads in flight and drops the answers after it quietly", async () => {
    const handle = await running();
    const chunks: number[] = [];
    let ends = 0;
    handle.onData((chunk) => chunks.push(chunk[0]!));
    handle.onReadEnd(() => ends++);
    host.reads[0]!.resolve(new Uint8Array(READ_CHUNK_BYTES).fill(7));
    await settle();
    host.reads[1]!.reject("EOF");
    host.reads[2]!.reject("Reading from the terminal failed: Bad file descriptor (os error 9)");
    await settle();
    expect(chunks).toEqual([7]);
    expect(ends).toBe(1);
    expect(host.reads).toHaveLength(3);
    expect(errors).not.toHaveBeenCalled();
  });

  it("logs any other rejection and stops without a retry", async () => {
    await running();
    host.lastRead().reject("Reading from the terminal failed: Bad file descriptor (os error 9)");
    await settle();
    expect(host.named("read")).toHaveLength(1);
    expect(errors.mock.calls).toEqual([
      ["Reading error: ", "Reading from the terminal failed: Bad file descriptor (os error 9)"],
    ]);
  });

  it("tells a listener that subscribed before the spawn resolved when the loop ends", async () => {
    const handle = new PtyHandle(host.invoke, "bash", [], { cols: 80, rows: 24 });
    let ended = false;
    handle.onReadEnd(() => void (ended = true));
    host.spawn.resolve(1);
    await settle();
    expect(ended).toBe(false);
    host.lastRead().reject("EOF");
    await settle();
    expect(ended).toBe(true);
  });

  it.each([
    ["the end of the output", (host: FakeHost) => host.lastRead().reject("EOF")],
    [
      "a read error",
      (host: FakeHost) => host.lastRead().reject("Reading from the terminal failed: Bad file descriptor (os error 9)"),
    ],
  ])("ends the loop once at %s", async (_what, stop) => {
    const handle = await running();
    let ends = 0;
    handle.onReadEnd(() => ends++);
    host.lastRead().resolve(Uint8Array.of(104));
    await settle();
    expect(ends).toBe(0);
    stop(host);
    await settle();
    expect(ends).toBe(1);
    expect(host.named("read")).toHaveLength(2);
  });

  it("ends the loop once after kill, when the pending read answers", async () => {
    const handle = await running();
    let ends = 0;
    handle.onReadEnd(() => ends++);
    void handle.kill();
    expect(ends).toBe(0);
    host.lastRead().resolve(Uint8Array.of(1, 2, 3));
    await settle();
    expect(ends).toBe(1);
    expect(host.named("read")).toHaveLength(1);
  });
});

describe("kill", () => {
  it("marks the handle aborted at once, discards a pending read's answer and reports the call's failure", async () => {
    const handle = await running();
    const chunks: Uint8Array[] = [];
    handle.onData((chunk) => chunks.push(chunk));
    host.failures.set("kill", "Unavaliable pid");
    const killed = handle.kill();
    expect(handle._aborted).toBe(true);
    await expect(killed).rejects.toBe("Unavaliable pid");
    expect(host.named("kill")).toEqual([{ cmd: "plugin:pty|kill", args: { pid: 7 } }]);
    host.lastRead().resolve(Uint8Array.of(1, 2, 3));
    await settle();
    expect(chunks).toEqual([]);
    expect(host.named("read")).toHaveLength(1);
    expect(errors).not.toHaveBeenCalled();
  });

  it.each([["EOF"], ["Unavaliable pid"]])("stays silent when the read after kill answers %s", async (answer) => {
    const handle = await running();
    void handle.kill();
    host.lastRead().reject(answer);
    await settle();
    expect(errors).not.toHaveBeenCalled();
  });
});

describe("write and resize", () => {
  it("wait for the spawn, keep their order and record the size", async () => {
    const handle = new PtyHandle(host.invoke, "bash", [], { cols: 80, rows: 24 });
    handle.write("echo ");
    handle.resize(120, 40);
    handle.write("hi\r");
    expect([handle.cols, handle.rows]).toEqual([120, 40]);
    expect(host.calls).toHaveLength(1);
    host.spawn.resolve(5);
    await settle();
    expect(host.calls.filter((c) => c.cmd !== "plugin:pty|read" && c.cmd !== "plugin:pty|exitstatus").slice(1)).toEqual(
      [
        { cmd: "plugin:pty|write", args: { pid: 5, data: "echo " } },
        { cmd: "plugin:pty|resize", args: { pid: 5, cols: 120, rows: 40 } },
        { cmd: "plugin:pty|write", args: { pid: 5, data: "hi\r" } },
      ],
    );
  });

  it("log a failure instead of throwing", async () => {
    const handle = await running();
    host.failures.set("write", "Unavaliable pid");
    host.failures.set("resize", "Pty already killed");
    expect(() => handle.write("x")).not.toThrow();
    expect(() => handle.resize(10, 10)).not.toThrow();
    await settle();
    expect(errors.mock.calls).toEqual([
      ["Writing error: ", "Unavaliable pid"],
      ["Resize error: ", "Pty already killed"],
    ]);
  });
});

describe("exit", () => {
  it("reports the exit code to the listeners and marks the handle", async () => {
    const handle = await running();
    const exits: unknown[] = [];
    handle.onExit((exit) => exits.push(exit));
    host.exit.resolve(130);
    await settle();
    expect(exits).toEqual([{ exitCode: 130 }]);
    expect(handle._exitted).toBe(true);
  });

  it("logs a failed exit wait", async () => {
    const handle = await running();
    host.exit.reject("Unavaliable pid");
    await settle();
    expect(handle._exitted).toBe(false);
    expect(errors.mock.calls).toEqual([["Unavaliable pid"]]);
  });
});

describe("unsupported members", () => {
  it("throw or warn as documented", async () => {
    const handle = await running();
    for (const member of ["dispose", "pause", "resume"] as const)
      expect(() => handle[member]()).toThrow("Method not implemented.");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    handle.clear();
    expect(warn).toHaveBeenCalledWith("clear is un implemented!");
  });
});

describe("ListenerList", () => {
  it("delivers over a copy in subscription order; dispose removes the first entry of that listener", () => {
    const list = new ListenerList<number>();
    const seen: string[] = [];
    const late = (v: number) => seen.push(`late${v}`);
    const twice = (v: number) => seen.push(`twice${v}`);
    const first = list.add((v) => {
      seen.push(`first${v}`);
      list.add(late);
      second.dispose();
    });
    const second = list.add(twice);
    list.add(twice);
    list.fire(1);
    expect(seen).toEqual(["first1", "twice1", "twice1"]);
    seen.length = 0;
    first.dispose();
    list.fire(2);
    expect(seen).toEqual(["twice2", "late2"]);
  });

  it("keeps delivering when one listener throws", () => {
    const list = new ListenerList<string>();
    const seen: string[] = [];
    list.add(() => {
      throw new Error("bad listener");
    });
    list.add((v) => seen.push(v));
    list.fire("chunk");
    expect(seen).toEqual(["chunk"]);
    expect(errors).toHaveBeenCalledWith("Listener error: ", expect.any(Error));
  });
});

describe("spawnPty", () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it("goes through the page's bridge", async () => {
    const bridge = { invoke: vi.fn(host.invoke), listen: vi.fn() };
    (globalThis as { window?: unknown }).window = { __KORVEL_IPC__: bridge };
    const handle = spawnPty("bash", "-l", { cols: 80, rows: 24 });
    host.spawn.resolve(0);
    await settle();
    expect(handle.pid).toBe(0);
    expect(bridge.invoke.mock.calls.map(([cmd]) => cmd)).toEqual([
      "plugin:pty|spawn",
      "plugin:pty|read",
      "plugin:pty|exitstatus",
    ]);
  });
});
