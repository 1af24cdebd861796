// The page's way to run wadro and kadrix without ever freezing: the disk and
// the programs live in a Web Worker, files go there and back as Blobs (so a
// large file is never whole in the page's memory), and a run can be
// cancelled. Every method but run() gives a Promise.
//
//   const session = await Session.start({ wadro, kadrix });
//       wadro, kadrix: each program's wasm bytes (ArrayBuffer or Uint8Array),
//       a compiled WebAssembly.Module, or a URL to fetch it from.
//   await session.addFile(name, file)       -> { path, dosName }
//       file: a File or Blob, read later a piece at a time as a program asks.
//       A name that code page 932 cannot spell is refused with an
//       UnspellableError (its `characters` are the ones missing); a file of
//       the same name is replaced.
//   await session.remove(path)
//   await session.list(program = "wadro", directory = "")
//       -> [{ path, dosName, dosNameBytes, size, directory }], in DOS-name
//       order. path and dosName are text (decoded from code page 932);
//       dosNameBytes the DOS name's own bytes; dosName is "" for a file the
//       programs do not see.
//   await session.read(path)                -> Blob, or undefined
//   const handle = session.run({ program, commandLine, stdin, stdinPath })
//   const handle = session.run({ program, options, names, stdin, stdinPath })
//       The first runs one typed command line (the text behind the program's
//       name). The second builds the lines itself: the option words, then the
//       DOS names (quoted where they hold a blank), as many per run as fit
//       the 127-byte command tail, one run per batch as xargs would; a name
//       that does not fit even alone is run alone, its run marked
//       `fits: false`. Standard input: `stdin` (text, bytes or a Blob) or the
//       file at `stdinPath` on the disk, given to every run.
//       handle.progress(callback) calls callback(readBytes, totalBytes,
//           runIndex, runs) as the runs read their input files and standard
//           input (runIndex from 0); gives the handle back.
//       handle.cancel() stops the run at once: the worker is ended and a new
//           one started on the disk as it was before run() was called.
//       handle.done -> Promise of {
//           exitCode,       // the worst of the runs' exit codes
//           runs: [{ commandLine, names, fits, exitCode, stdout: Blob, stderr: Blob }],
//           written: [{ path, kind: "new" | "rewritten" | "removed", size, blob }],
//           cancelled,      // true: nothing the runs did is kept
//       }
//       It is refused (UnspellableError) when the command line holds text
//       code page 932 cannot spell; only one run at a time.
//   await session.zip(entries, { compress = true }) -> Blob
//       entries: [{ name, blob }]; one zip file of them, names in UTF-8
//       (marked so in the zip), deflated or (compress: false) stored.
//   session.close()
import { UnspellableError } from "./codepage.mjs";

// The worker's source: in the assembled page a data block holds it (a page
// opened from a file:// address can start a worker only from a Blob URL);
// elsewhere it is the module beside this one.
function newWorker() {
    const inline = globalThis.document?.getElementById("worker.js");
    if (inline) {
        const url = URL.createObjectURL(new Blob([inline.textContent], { type: "text/javascript" }));
        const worker = new Worker(url);
        URL.revokeObjectURL(url);
        return worker;
    }
    return new Worker(new URL("./worker.mjs", import.meta.url), { type: "module" });
}

// An error as it came over from the worker, made what it was there.
function errorFrom({ name, message, characters }) {
    if (name === "UnspellableError") {
        const error = new UnspellableError("", characters);
        error.message = message;
        return error;
    }
    const error = new Error(message);
    error.name = name;
    return error;
}

// One worker and its requests: each request has an id, and the worker
// answers it once ({ id, value } or { id, error }) after any number of
// progress reports ({ id, progress }).
class Connection {
    constructor(worker) {
        this.worker = worker;
        this.waiting = new Map();
        this.lastId = 0;
        worker.onmessage = ({ data }) => this.heard(data);
        worker.onerror = (event) => this.failAll(new Error(event.message || "the worker failed"));
    }

    heard({ id, value, error, progress }) {
        const request = this.waiting.get(id);
        if (request === undefined) return;
        if (progress !== undefined) return request.onProgress?.(progress);
        this.waiting.delete(id);
        if (error !== undefined) request.reject(errorFrom(error));
        else request.resolve(value);
    }

    ask(op, args = {}, { transfer = [], onProgress } = {}) {
        const id = ++this.lastId;
        return new Promise((resolve, reject) => {
            this.waiting.set(id, { resolve, reject, onProgress });
            this.worker.postMessage({ id, op, ...args }, transfer);
        });
    }

    failAll(error) {
        for (const request of this.waiting.values()) request.reject(error);
        this.waiting.clear();
    }

    end() {
        this.worker.terminate();
        this.failAll(new Error("the worker was ended"));
    }
}

export class Session {
    // `makeWorker` is for tests: anything with postMessage, onmessage,
    // onerror and terminate.
    static async start({ wadro, kadrix, makeWorker = newWorker } = {}) {
        const session = new Session({ wadro, kadrix }, makeWorker);
        await session.connect([]);
        return session;
    }

    constructor(programs, makeWorker) {
        this.programs = programs;
        this.makeWorker = makeWorker;
        this.connection = null;
        this.running = null;
    }

    // A fresh worker with the programs and, when given, a disk's files.
    async connect(snapshot) {
        this.connection = new Connection(this.makeWorker());
        await this.connection.ask("start", { programs: this.programs });
        if (snapshot.length > 0) await this.connection.ask("restore", { snapshot });
    }

    addFile(name, file) {
        return this.connection.ask("addFile", { name, blob: file });
    }

    remove(path) {
        return this.connection.ask("remove", { path });
    }

    list(program = "wadro", directory = "") {
        return this.connection.ask("list", { program, directory });
    }

    read(path) {
        return this.connection.ask("read", { path });
    }

    zip(entries, { compress = true } = {}) {
        return this.connection.ask("zip", { entries, compress });
    }

    run(request) {
        if (this.running !== null) throw new Error("a run is going on already");
        let onProgress = null;
        let cancel;
        const cancelled = new Promise((resolve) => (cancel = resolve));
        const done = this.runUntilDone(request, (p) => onProgress?.(p.read, p.total, p.runIndex, p.runs), cancelled);
        this.running = done;
        done.finally(() => (this.running = null)).catch(() => {});
        const handle = {
            done,
            cancel: () => cancel(),
            progress: (callback) => {
                onProgress = callback;
                return handle;
            },
        };
        return handle;
    }

    // The disk's files are Blobs: their list, taken before the run, is all
    // it takes to put the disk back when the run is cancelled.
    async runUntilDone(request, onProgress, cancelled) {
        const snapshot = await this.connection.ask("snapshot");
        const connection = this.connection;
        const finished = connection.ask("run", request, { onProgress });
        const outcome = await Promise.race([finished.then((result) => ({ result })), cancelled.then(() => null)]);
        if (outcome !== null) return { ...outcome.result, cancelled: false };
        connection.end();
        await this.connect(snapshot);
        return { exitCode: null, runs: [], written: [], cancelled: true };
    }

    close() {
        this.connection.end();
    }
}
