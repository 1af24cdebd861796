// The JavaScript host of the WebAssembly builds of wadro and kadrix: an
// in-memory disk, and the primitives that the DOS layer inside each program
// makes the DOS services of (lib/dos/wasm/imports.h). The page (index.html)
// and the tests under Node run the programs on it.
//
// Every call of a program's export gets a fresh instance, as DOS loads a
// program afresh: a run ("run"), or a listing of a directory by the names the
// programs see ("dos_names", for Disk.list). The disk outlives them. A file's
// host name is its code page 932 spelling, bytes held in a string of char
// codes 0-255 (so that comparing two strings compares their bytes); the
// layer names the files from those bytes by the rules of the POSIX host.

import { bytesOfSpelling, codePage932, spellingOfBytes } from "./codepage.mjs";

// The order of host names by their bytes.
const byBytes = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// ---------------------------------------------------------------------------
// The disk: directories of files, kept by host name.

let lastId = 0;

// A file's bytes are kept in pieces of PIECE bytes, the last one perhaps
// shorter: a file that a run writes in many small writes grows by a piece at
// a time, its bytes never copied again to make room, so that writing a file
// costs the same for every byte whatever its size. A last piece shorter than
// PIECE (a small file's only one) grows by doubling.
const PIECE = 1 << 22;
const SMALLEST_PIECE = 4096;

export class DiskFile {
    constructor(bytes = new Uint8Array(0)) {
        this.id = ++lastId; // which file it is, whatever name it has
        this.pieces = [];
        for (let at = 0; at < bytes.length; at += PIECE) this.pieces.push(bytes.subarray(at, at + PIECE));
        this.length = bytes.length;
        this.version = 0; // raised by every change, so that a caller can tell what a run changed
    }

    contents() {
        const out = new Uint8Array(this.length);
        this.copyOut(0, this.length, out, 0);
        return out;
    }

    // The bytes as they are kept, in order, without a copy: views of the
    // pieces, the last cut at the file's end. A caller that hashes, writes
    // out or makes a Blob of a large file takes them instead of contents().
    chunks() {
        const out = [];
        for (let at = 0; at < this.length; at += PIECE) out.push(this.pieces[at / PIECE].subarray(0, Math.min(PIECE, this.length - at)));
        return out;
    }

    truncate() {
        this.pieces = [];
        this.length = 0;
        this.version++;
    }

    // Copies what there is of `capacity` bytes at `position` into `memory`
    // at `address`; gives the count. Files of other kinds (blobs.mjs) read
    // their bytes their own way behind this one call.
    readAt(position, memory, address, capacity) {
        const n = Math.max(0, Math.min(capacity, this.length - position));
        this.copyOut(position, n, memory, address);
        return n;
    }

    // The n bytes from `position` (all within the file) into `target` at
    // `at`, a piece at a time.
    copyOut(position, n, target, at) {
        for (let done = 0; done < n; ) {
            const offset = (position + done) % PIECE;
            const piece = this.pieces[(position + done - offset) / PIECE];
            const part = Math.min(n - done, PIECE - offset);
            target.set(piece.subarray(offset, offset + part), at + done);
            done += part;
        }
    }

    // Room for `end` bytes: the last piece grown, then whole pieces added.
    reserve(end) {
        for (;;) {
            const count = this.pieces.length;
            const last = this.pieces[count - 1];
            const room = count === 0 ? 0 : (count - 1) * PIECE + last.length;
            if (room >= end) return;
            if (count > 0 && last.length < PIECE) {
                const wanted = Math.max(last.length * 2, end - (count - 1) * PIECE);
                const grown = new Uint8Array(Math.min(PIECE, wanted));
                grown.set(last);
                this.pieces[count - 1] = grown;
            } else {
                this.pieces.push(new Uint8Array(count === 0 ? Math.min(PIECE, Math.max(end, SMALLEST_PIECE)) : PIECE));
            }
        }
    }

    write(position, data) {
        const end = position + data.length;
        this.reserve(end);
        for (let done = 0; done < data.length; ) {
            const offset = (position + done) % PIECE;
            const piece = this.pieces[(position + done - offset) / PIECE];
            const part = Math.min(data.length - done, PIECE - offset);
            piece.set(data.subarray(done, done + part), offset);
            done += part;
        }
        if (end > this.length) this.length = end;
        this.version++;
    }
}

class DiskDirectory {
    constructor(parent) {
        this.id = ++lastId;
        this.parent = parent ?? this;
        this.entries = new Map(); // host name -> DiskFile or DiskDirectory
        this.edits = 0; // changes made through the Disk rather than by a run
    }
}

export class Disk {
    // `newFile` makes the files that runs create and write, standard output
    // and error among them: any object with DiskFile's methods.
    constructor(codePage = codePage932(), { newFile = () => new DiskFile() } = {}) {
        this.codePage = codePage;
        this.root = new DiskDirectory(null);
        this.newFile = newFile;
    }

    // A path's components as host names: "/"-separated text (spelled in code
    // page 932), or code page 932 bytes with "/" between components.
    hostNames(path) {
        const spelling = typeof path === "string" ? this.codePage.spell(path) : spellingOfBytes(path);
        return spelling.split("/").filter((part) => part !== "");
    }

    // The directory at a path, made when `make` is set; null when missing.
    directory(names, make = false) {
        let dir = this.root;
        for (const name of names) {
            let next = dir.entries.get(name);
            if (next === undefined && make) {
                next = new DiskDirectory(dir);
                dir.entries.set(name, next);
                dir.edits++;
            }
            if (!(next instanceof DiskDirectory)) return null;
            dir = next;
        }
        return dir;
    }

    // Puts a file on the disk (its directories made as needed), replacing one
    // of the same name; throws UnspellableError for a name code page 932
    // cannot spell.
    addFile(path, bytes) {
        this.putFile(path, new DiskFile(new Uint8Array(bytes)));
    }

    // The same with a file object of any kind (see the constructor).
    putFile(path, file) {
        const names = this.hostNames(path);
        const last = names.pop();
        const dir = this.directory(names, true);
        if (dir === null || last === undefined || dir.entries.get(last) instanceof DiskDirectory) {
            throw new Error(`cannot put a file at ${path}`);
        }
        dir.entries.set(last, file);
        dir.edits++;
    }

    addDirectory(path) {
        if (this.directory(this.hostNames(path), true) === null) throw new Error(`cannot make a directory at ${path}`);
    }

    remove(path) {
        const names = this.hostNames(path);
        const last = names.pop();
        const dir = this.directory(names);
        if (dir?.entries.delete(last)) dir.edits++;
    }

    // A file's bytes, or undefined.
    read(path) {
        const names = this.hostNames(path);
        const last = names.pop();
        const entry = this.directory(names)?.entries.get(last);
        return entry instanceof DiskFile ? entry.contents() : undefined;
    }

    // The entries of a directory as a program's next run sees them, asked of
    // the program itself: their names as text, their host spellings as bytes,
    // their DOS names as text and as bytes ("" for the hidden ones) and
    // sizes; in DOS-name order, the hidden ones last.
    async list(program, path = "") {
        const names = this.hostNames(path);
        const dir = this.directory(names);
        if (dir === null) return [];
        const dosNames = await dosNamesOf(program, this, names.map((name) => name + "/").join(""));
        const hidden = [...dir.entries.keys()].filter((host) => !dosNames.has(host)).sort(byBytes);
        return [...dosNames.keys(), ...hidden].map((host) => {
            const entry = dir.entries.get(host);
            return {
                name: this.codePage.read(host),
                spelling: bytesOfSpelling(host),
                dosName: this.codePage.read(dosNames.get(host) ?? ""),
                dosNameBytes: bytesOfSpelling(dosNames.get(host) ?? ""),
                directory: entry instanceof DiskDirectory,
                size: entry instanceof DiskFile ? entry.length : 0,
            };
        });
    }

    // Every file, depth first: its path as text and as bytes ("/" between
    // components), its bytes (copied when asked for) and its version (see
    // DiskFile).
    files() {
        const out = [];
        const walk = (dir, prefix) => {
            for (const [host, entry] of [...dir.entries].sort(([a], [b]) => byBytes(a, b))) {
                const spelling = prefix + host;
                if (entry instanceof DiskDirectory) {
                    walk(entry, spelling + "/");
                } else {
                    out.push({
                        path: this.codePage.read(spelling),
                        spelling: bytesOfSpelling(spelling),
                        get bytes() {
                            return entry.contents();
                        },
                        file: entry,
                        version: entry.version,
                    });
                }
            }
        };
        walk(this.root, "");
        return out;
    }

    // Every directory below the root, depth first, its path as in files().
    directories() {
        const out = [];
        const walk = (dir, prefix) => {
            for (const [host, entry] of [...dir.entries].sort(([a], [b]) => byBytes(a, b))) {
                if (!(entry instanceof DiskDirectory)) continue;
                const spelling = prefix + host;
                out.push({ path: this.codePage.read(spelling), spelling: bytesOfSpelling(spelling) });
                walk(entry, spelling + "/");
            }
        };
        walk(this.root, "");
        return out;
    }
}

// ---------------------------------------------------------------------------
// The primitives of one instance, over the disk.

const ERR = { fileNotFound: 2, pathNotFound: 3, accessDenied: 5, invalidHandle: 6, fileExists: 0x50 };
const KIND = { file: 1, directory: 2 };
// The words of a command given as typed, not as words (imports.h).
const TYPED_LINE = 0xffffffff;

// A failure as the imports give it back: the DOS code, negated.
class DosError extends Error {
    constructor(code) {
        super(`DOS error ${code}`);
        this.code = code;
    }
}
const fail = (code) => {
    throw new DosError(code);
};

class ProgramExit extends Error {
    constructor(code) {
        super(`exit ${code}`);
        this.code = code;
    }
}

const PRIMITIVES = [
    "command", "command_text", "status_of", "status_of_file", "list_directory", "next_listed",
    "unchanged_since_listed", "forget_directories", "open_existing", "create_file", "create_new_file", "close_file",
    "read_file", "write_file", "remove", "rename_new", "dos_name", "exit",
];

// A last component that names the directory it is in, or its parent.
const namesDirectory = (name) => name === "" || name === "." || name === "..";

// Host paths are "/"-separated byte strings; "" and a leading "/" start at
// the root of the disk, which is also the current directory; "." and ".."
// are the directory and its parent, as on POSIX.
class Host {
    // `command`: the bytes the instance starts with and, for a run given
    // words, their number (imports.h); `stdin`: the file on standard input.
    constructor(disk, { command, words = TYPED_LINE, stdin = new DiskFile() }) {
        this.disk = disk;
        this.given = command;
        this.words = words;
        this.stdout = disk.newFile();
        this.stderr = disk.newFile();
        this.files = new Map([
            [0, { file: stdin, position: 0, readable: true, writable: false }],
            [1, { file: this.stdout, position: 0, readable: false, writable: true }],
            [2, { file: this.stderr, position: 0, readable: false, writable: true }],
        ]);
        this.lastFile = 2;
        this.listing = [];
        this.listedAt = 0;
        this.listed = new Map(); // the layer's directory number -> the directory and its edits when listed
        this.dosNames = new Map(); // what a listing handed over: host name -> DOS name
        this.memory = null;
    }

    // ---- the program's memory (views made afresh: a grown memory has a new buffer)

    bytes() {
        return new Uint8Array(this.memory.buffer);
    }

    // A NUL-terminated string at an address, as a byte string.
    text(address) {
        const memory = this.bytes();
        const end = memory.indexOf(0, address);
        return spellingOfBytes(memory.subarray(address, end < 0 ? memory.length : end));
    }

    put(address, spelling, capacity = spelling.length) {
        const memory = this.bytes();
        for (let i = 0; i < spelling.length && i < capacity; i++) memory[address + i] = spelling.charCodeAt(i);
    }

    putStat(address, entry) {
        const view = new DataView(this.memory.buffer, address, 12);
        view.setUint32(0, entry instanceof DiskDirectory ? KIND.directory : KIND.file, true);
        view.setUint32(4, entry instanceof DiskFile ? entry.length : 0, true);
        view.setUint32(8, entry.id, true);
    }

    // ---- paths

    // The directory that holds a path's last component, and that component
    // ("" where the path ends in "/"); code 3 when a component on the way is
    // missing or is a file.
    place(path) {
        const parts = path.split("/");
        const name = parts.pop();
        let dir = this.disk.root;
        for (const c of parts) {
            if (c === "" || c === ".") continue;
            const next = c === ".." ? dir.parent : dir.entries.get(c);
            if (!(next instanceof DiskDirectory)) fail(ERR.pathNotFound);
            dir = next;
        }
        return { dir, name };
    }

    // The entry at a path, or undefined.
    entryAt(path) {
        const { dir, name } = this.place(path);
        if (name === "" || name === ".") return dir;
        return name === ".." ? dir.parent : dir.entries.get(name);
    }

    // The place of a new entry: no directory's, nor a name for one.
    newPlace(path) {
        const at = this.place(path);
        if (namesDirectory(at.name) || at.dir.entries.get(at.name) instanceof DiskDirectory) fail(ERR.accessDenied);
        return at;
    }

    open(file, readable, writable) {
        this.files.set(++this.lastFile, { file, position: 0, readable, writable });
        return this.lastFile;
    }

    create({ dir, name }) {
        const file = this.disk.newFile();
        dir.entries.set(name, file);
        return this.open(file, false, true);
    }

    // ---- the primitives, one function each; each gives its value or throws
    // a DosError

    command(address) {
        const view = new DataView(this.memory.buffer, address, 8);
        view.setUint32(0, this.given.length, true);
        view.setUint32(4, this.words, true);
    }

    command_text(address) {
        this.bytes().set(this.given, address);
    }

    status_of(path, stat) {
        let entry;
        try {
            entry = this.entryAt(this.text(path));
        } catch (e) {
            if (e instanceof DosError) return 0;
            throw e;
        }
        if (entry === undefined) return 0;
        this.putStat(stat, entry);
        return 1;
    }

    status_of_file(file, stat) {
        const open = this.files.get(file);
        if (open === undefined) return 0;
        this.putStat(stat, open.file);
        return 1;
    }

    // The entries are taken at once, in the order the disk keeps them, and
    // handed over one by one.
    list_directory(directory, path) {
        const dir = this.entryAt(this.text(path));
        if (dir === undefined) fail(ERR.fileNotFound);
        if (!(dir instanceof DiskDirectory)) fail(ERR.pathNotFound);
        this.listing = [...dir.entries];
        this.listedAt = 0;
        this.listed.set(directory, { dir, edits: dir.edits });
        return 0;
    }

    next_listed(stat, name, capacity) {
        if (this.listedAt === this.listing.length) return -1;
        const [host, entry] = this.listing[this.listedAt++];
        this.putStat(stat, entry);
        this.put(name, host, capacity);
        return host.length;
    }

    // Only the page or a test changes a directory behind a run's back, by
    // the Disk's own methods, between two primitives.
    unchanged_since_listed(directory) {
        const seen = this.listed.get(directory);
        return seen !== undefined && seen.dir.edits === seen.edits ? 1 : 0;
    }

    forget_directories() {
        this.listed.clear();
    }

    open_existing(path) {
        const entry = this.entryAt(this.text(path));
        if (entry === undefined) fail(ERR.fileNotFound);
        if (entry instanceof DiskDirectory) fail(ERR.accessDenied);
        return this.open(entry, true, false);
    }

    create_file(path) {
        const at = this.newPlace(this.text(path));
        const existing = at.dir.entries.get(at.name);
        if (existing === undefined) return this.create(at);
        existing.truncate();
        return this.open(existing, false, true);
    }

    create_new_file(path) {
        const at = this.newPlace(this.text(path));
        if (at.dir.entries.has(at.name)) fail(ERR.fileExists);
        return this.create(at);
    }

    close_file(file) {
        if (!this.files.delete(file)) fail(ERR.invalidHandle);
        return 0;
    }

    read_file(file, buffer, capacity) {
        const open = this.files.get(file);
        if (open === undefined || !open.readable) fail(ERR.invalidHandle);
        const n = open.file.readAt(open.position, this.bytes(), buffer, capacity);
        open.position += n;
        return n;
    }

    write_file(file, bytes, count) {
        const open = this.files.get(file);
        if (open === undefined || !open.writable) fail(ERR.invalidHandle);
        open.file.write(open.position, this.bytes().subarray(bytes, bytes + count));
        open.position += count;
        return count;
    }

    // Open files keep their bytes, as on POSIX.
    remove(path) {
        const { dir, name } = this.place(this.text(path));
        const entry = dir.entries.get(name);
        if (entry === undefined) fail(ERR.fileNotFound);
        if (entry instanceof DiskDirectory) fail(ERR.accessDenied);
        dir.entries.delete(name);
        return 0;
    }

    rename_new(fromPath, toPath) {
        const from = this.place(this.text(fromPath));
        const entry = from.dir.entries.get(from.name);
        if (entry === undefined) fail(ERR.fileNotFound);
        const to = this.place(this.text(toPath));
        if (namesDirectory(to.name) || to.dir.entries.has(to.name)) fail(ERR.accessDenied);
        for (let d = to.dir; ; d = d.parent) {
            if (d === entry) fail(ERR.accessDenied); // a directory into itself
            if (d === d.parent) break;
        }
        from.dir.entries.delete(from.name);
        to.dir.entries.set(to.name, entry);
        if (entry instanceof DiskDirectory) entry.parent = to.dir;
        return 0;
    }

    dos_name(host, hostSize, dos, dosSize) {
        const memory = this.bytes();
        const spelling = (address, size) => spellingOfBytes(memory.subarray(address, address + size));
        this.dosNames.set(spelling(host, hostSize), spelling(dos, dosSize));
    }

    exit(code) {
        throw new ProgramExit(code & 0xff);
    }

    // The imports of a program: every primitive as the module "dos" names
    // it, its DosError turned into the negated code.
    imports() {
        const dos = {};
        for (const name of PRIMITIVES) {
            dos[name] = (...args) => {
                try {
                    return this[name](...args);
                } catch (e) {
                    if (e instanceof DosError) return -e.code;
                    throw e;
                }
            };
        }
        return { dos };
    }
}

// ---------------------------------------------------------------------------
// Running a program.

export async function compileProgram(bytes) {
    return WebAssembly.compile(bytes);
}

async function instantiate(module, host) {
    const instance = await WebAssembly.instantiate(module, host.imports());
    host.memory = instance.exports.memory;
    return instance.exports;
}

// The DOS names a program sees the entries of a directory by (a host path,
// "" or ending in "/"), in DOS-name order: host name -> DOS name.
async function dosNamesOf(module, disk, directory) {
    const host = new Host(disk, { command: bytesOfSpelling(directory) });
    (await instantiate(module, host)).dos_names();
    return host.dosNames;
}

// The command tail for what was typed behind the program's name: one blank,
// then the text as typed, in code page 932, as a DOS shell gives it. Throws
// UnspellableError.
export function commandTail(commandLine, codePage = codePage932()) {
    if (commandLine === "") return new Uint8Array(0);
    return codePage.encode(" " + commandLine);
}

// Runs a compiled program on the disk and gives its exit code and the
// contents of its standard output and error (bytes, for the disk's files of
// its own kind), each made when first asked for; `stdoutFile` and
// `stderrFile` are the files themselves, whose chunks() give a large output
// without joining it into one array. The command tail is `commandLine`, the
// text behind the program's name as typed; or it is built from `words` (each
// text or code page 932 bytes) as the POSIX host builds it from its
// arguments, host paths of files turned into DOS paths; or it is `tail`, the
// tail's bytes themselves. Standard input is `stdin` (bytes, or a file of
// the disk's kind), or the file at
// `stdinPath` on the disk, or empty. Throws UnspellableError for text that
// code page 932 cannot spell.
export async function runProgram(module, disk, { commandLine = "", words, tail, stdin, stdinPath } = {}) {
    let input;
    if (stdinPath !== undefined) {
        const names = disk.hostNames(stdinPath);
        const last = names.pop();
        input = disk.directory(names)?.entries.get(last);
        if (!(input instanceof DiskFile)) throw new Error(`no file ${stdinPath} for standard input`);
    } else if (stdin instanceof DiskFile) {
        input = stdin;
    } else {
        input = new DiskFile(Uint8Array.from(stdin ?? []));
    }
    const spelled = (word) => (typeof word === "string" ? disk.codePage.spell(word) : spellingOfBytes(word));
    const command =
        words === undefined
            ? { command: tail ?? commandTail(commandLine, disk.codePage) }
            : { command: bytesOfSpelling(words.map((word) => spelled(word) + "\0").join("")), words: words.length };
    const host = new Host(disk, { ...command, stdin: input });
    const exports = await instantiate(module, host);
    let exitCode;
    try {
        exports.run();
        throw new Error("the program returned without terminating");
    } catch (e) {
        if (!(e instanceof ProgramExit)) throw e;
        exitCode = e.code;
    }
    return outcome(exitCode, host.stdout, host.stderr);
}

function outcome(exitCode, stdoutFile, stderrFile) {
    let stdout;
    let stderr;
    return {
        exitCode,
        stdoutFile,
        stderrFile,
        get stdout() {
            stdout ??= stdoutFile.contents();
            return stdout;
        },
        get stderr() {
            stderr ??= stderrFile.contents();
            return stderr;
        },
    };
}

// For the tests of the primitives themselves.
export const internals = { Host, ProgramExit };
