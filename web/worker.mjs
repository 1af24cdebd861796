// The worker side of a session (session.mjs): the disk, its files kept as
// Blobs (blobs.mjs), and the programs, run here so that a long run never
// holds up the page. Requests come as { id, op, ...arguments } and each is
// answered once with { id, value } or { id, error }; a run sends
// { id, progress } as it reads its input.
import { UnspellableError, codePage932 } from "./codepage.mjs";
import { Disk, compileProgram, runProgram } from "./dos.mjs";
import { BlobFile, workerBlobStore } from "./blobs.mjs";
import { TAIL_BYTES, commandLines } from "./batch.mjs";
import { zipBlobs } from "./zip.mjs";

// How often a run reports its progress, at most.
const PROGRESS_MS = 50;

async function compiled(source) {
    if (source instanceof WebAssembly.Module) return source;
    if (typeof source === "string" || source instanceof URL) {
        const response = await fetch(source);
        return compileProgram(await response.arrayBuffer());
    }
    return compileProgram(source);
}

// The words of a typed command line, its quotes taken off: enough to tell
// which files a run will read, for its progress.
const wordsOf = (line) => [...line.matchAll(/"([^"]*)"?|(\S+)/g)].map((m) => m[1] ?? m[2]);

// The bytes read of a run's input: the furthest read of each file, against
// the sizes of the files the command lines name, a file read that was not
// named added as it is first read.
class Meter {
    constructor(total, runs, report, now) {
        this.total = total;
        this.runs = runs;
        this.runIndex = 0;
        this.furthest = new Map();
        this.readBytes = 0;
        this.report = report;
        this.now = now;
        this.lastReport = -Infinity;
    }

    // A file whose size is in the total already.
    counted(file) {
        if (this.furthest.has(file)) return;
        this.furthest.set(file, 0);
        this.total += file.length;
    }

    read(file, position, n) {
        if (!this.furthest.has(file)) {
            this.furthest.set(file, 0);
            this.total += file.length;
        }
        const before = this.furthest.get(file);
        if (position + n > before) {
            this.furthest.set(file, position + n);
            this.readBytes += position + n - before;
        }
        if (this.now() - this.lastReport >= PROGRESS_MS) this.send();
    }

    send() {
        this.lastReport = this.now();
        this.report({ read: this.readBytes, total: this.total, runIndex: this.runIndex, runs: this.runs });
    }
}

export class Runtime {
    // `store`: the blob store (blobs.mjs); `post(message)` sends to the page.
    constructor(store, post, now = () => Date.now()) {
        this.store = store;
        this.post = post;
        this.now = now;
        this.codePage = codePage932();
        this.programs = {};
        this.disk = this.newDisk();
    }

    newDisk() {
        return new Disk(this.codePage, { newFile: () => new BlobFile(this.store.make([]), this.store) });
    }

    // A request's answer, or the error it throws.
    async answer({ id, op, ...args }) {
        if (!Object.hasOwn(OPS, op)) throw new Error(`no such request: ${op}`);
        return OPS[op].call(this, args, id);
    }

    // The sizes of the files the lines name (by DOS name or by name, in the
    // disk's top directory) and of standard input, in the meter's total.
    async countInputs(meter, module, lines, inputs) {
        const rows = await this.disk.list(module);
        const byName = new Map();
        for (const row of rows) {
            if (row.directory) continue;
            byName.set(row.name.toUpperCase(), row);
            if (row.dosName !== "") byName.set(row.dosName.toUpperCase(), row);
        }
        const files = new Map(this.disk.files().map(({ path, file }) => [path, file]));
        for (const line of lines) {
            for (const word of line.names.length > 0 ? line.names : wordsOf(line.commandLine)) {
                const file = files.get(byName.get(word.toUpperCase())?.name);
                if (file !== undefined) meter.counted(file);
            }
        }
        for (const input of inputs) {
            const file = typeof input === "string" ? files.get(input.replace(/^\/+/, "")) : input;
            if (file !== undefined) meter.counted(file);
        }
    }

    program(name) {
        const module = this.programs[name];
        if (module === undefined) throw new Error(`no program ${name}`);
        return module;
    }
}

const OPS = {
    async start({ programs }) {
        for (const [name, source] of Object.entries(programs)) this.programs[name] = await compiled(source);
    },

    // The disk's files and directories, as `restore` takes them back.
    snapshot() {
        const directories = this.disk.directories().map(({ spelling }) => ({ spelling }));
        const files = this.disk.files().map(({ spelling, file }) => ({ spelling, blob: file.contents() }));
        return [...directories, ...files];
    },

    restore({ snapshot }) {
        this.disk = this.newDisk();
        for (const { spelling, blob } of snapshot) {
            if (blob === undefined) this.disk.addDirectory(spelling);
            else this.disk.putFile(spelling, new BlobFile(blob, this.store));
        }
    },

    async addFile({ name, blob }) {
        this.disk.putFile(name, new BlobFile(blob, this.store));
        const cut = name.lastIndexOf("/");
        const rows = await OPS.list.call(this, { program: "wadro", directory: name.slice(0, cut + 1) });
        const row = rows.find((r) => r.path === name.replace(/^\/+/, ""));
        return { path: row.path, dosName: row.dosName };
    },

    remove({ path }) {
        this.disk.remove(path);
    },

    async list({ program, directory = "" }) {
        const prefix = directory === "" || directory.endsWith("/") ? directory : directory + "/";
        const rows = await this.disk.list(this.program(program), prefix);
        return rows.map(({ name, dosName, dosNameBytes, size, directory: isDirectory }) => ({
            path: (prefix + name).replace(/^\/+/, ""),
            dosName,
            dosNameBytes,
            size,
            directory: isDirectory,
        }));
    },

    read({ path }) {
        return this.disk.read(path);
    },

    zip({ entries, compress }) {
        return zipBlobs(entries, this.store, { compress });
    },

    async run(request, id) {
        const module = this.program(request.program);
        const byteLength = (text) => this.codePage.encode(text).length;
        const lines =
            request.commandLine !== undefined
                ? [{ commandLine: request.commandLine, names: [], fits: byteLength(" " + request.commandLine) <= TAIL_BYTES }]
                : commandLines(request.options ?? [], request.names ?? [], byteLength);
        const stdin = stdinBlob(request.stdin, this.codePage, this.store);
        const before = this.disk.files();
        const meter = new Meter(0, lines.length, (progress) => this.post({ id, progress }), this.now);
        const inputs = lines.map(() => request.stdinPath ?? (stdin === null ? undefined : new BlobFile(stdin, this.store)));
        await this.countInputs(meter, module, lines, inputs);
        this.store.meter = meter;
        const runs = [];
        try {
            for (const [index, line] of lines.entries()) {
                meter.runIndex = index;
                const input = inputs[index];
                const options = typeof input === "string" ? { stdinPath: input } : { stdin: input };
                const result = await runProgram(module, this.disk, { commandLine: line.commandLine, ...options });
                runs.push({ ...line, exitCode: result.exitCode, stdout: result.stdout, stderr: result.stderr });
                meter.send();
            }
        } finally {
            this.store.meter = null;
        }
        return {
            exitCode: Math.max(...runs.map((r) => r.exitCode)),
            runs,
            written: changes(before, this.disk.files()),
        };
    },
};

// Standard input as a Blob: text in code page 932, bytes, or a Blob.
function stdinBlob(stdin, codePage, store) {
    if (stdin === undefined || stdin === null) return null;
    if (stdin instanceof Blob) return stdin;
    return store.make([typeof stdin === "string" ? codePage.encode(stdin) : stdin]);
}

// What the runs did to the disk's files: a path whose file is another or
// has changed is rewritten (an in-place conversion renames a new file over
// its input).
function changes(before, after) {
    const old = new Map(before.map((f) => [f.path, f]));
    const written = [];
    for (const { path, file, version } of after) {
        const was = old.get(path);
        old.delete(path);
        if (was !== undefined && was.file === file && was.version === version) continue;
        written.push({ path, kind: was === undefined ? "new" : "rewritten", size: file.length, blob: file.contents() });
    }
    for (const { path } of old.values()) written.push({ path, kind: "removed", size: 0, blob: null });
    return written;
}

// An error as it can go to the page.
export function errorMessage(error) {
    if (error instanceof UnspellableError) {
        return { name: "UnspellableError", message: error.message, characters: error.characters };
    }
    return { name: error?.name ?? "Error", message: String(error?.message ?? error) };
}

// Serves the requests that come to `scope` (the worker's global scope, or a
// test's stand-in), one after another.
export function serve(scope, store) {
    const runtime = new Runtime(store, (message) => scope.postMessage(message));
    let queue = Promise.resolve();
    scope.onmessage = ({ data }) => {
        queue = queue.then(async () => {
            try {
                scope.postMessage({ id: data.id, value: await runtime.answer(data) });
            } catch (error) {
                scope.postMessage({ id: data.id, error: errorMessage(error) });
            }
        });
    };
    return runtime;
}

if (typeof WorkerGlobalScope !== "undefined" && globalThis instanceof WorkerGlobalScope) {
    serve(globalThis, workerBlobStore());
}
