// The DOS services for the WebAssembly builds of wadro and kadrix, over an
// in-memory disk: the host that the page (index.html) and the tests under
// Node run the programs on.
//
// A program is a WebAssembly module whose imports "dos.*" are the services
// (lib/dos/wasm/imports.h). Every run gets a fresh instance, as DOS loads a
// program afresh, and a fresh machine: handles, searches and the DOS view of
// each directory it touches. The disk outlives runs.
//
// Names work as on the POSIX host. A file's host name is its code page 932
// spelling, bytes held in a string of char codes 0-255 (so that comparing two
// strings compares their bytes). Each directory a run touches gets one table
// of host and DOS names for the whole run (table.mjs), named by the same
// rules as on Linux (names.mjs): dot-files hidden, listings sorted by DOS
// name, so the same directory shows the same DOS names here as there.
import { byBytes, dosUpper, isLead, isTrail, matchesSearchPattern } from "./names.mjs";
import { DirectoryTable } from "./table.mjs";

// ---------------------------------------------------------------------------
// Code page 932, from the platform's own shift_jis decoder.

// Every character the decoder gives for a single byte or a lead and trail
// byte, with the first bytes that give it. ASCII is taken as itself, as the
// encoding standard has it (some decoders map a few control codes
// elsewhere). A few characters have two spellings: the NEC-selected rows with
// the lead bytes 0xED and 0xEE repeat characters of rows 0xFA-0xFC. Those rows
// are visited last, so that such a character is spelled in 0xFA-0xFC, as
// code page 932 and the encoding standard's encoder spell it.
function invertDecoder(decoder) {
    const bytesOf = new Map();
    const charOf = new Map();
    const add = (bytes) => {
        const text = decoder.decode(Uint8Array.from(bytes));
        const chars = [...text];
        if (chars.length !== 1 || text === "\ufffd") return;
        const spelling = String.fromCharCode(...bytes);
        charOf.set(spelling, text);
        if (!bytesOf.has(text)) bytesOf.set(text, spelling);
    };
    for (let b = 0; b < 0x80; b++) {
        bytesOf.set(String.fromCharCode(b), String.fromCharCode(b));
        charOf.set(String.fromCharCode(b), String.fromCharCode(b));
    }
    for (let b = 0xa1; b <= 0xdf; b++) add([b]);
    const leads = [];
    for (let b = 0x81; b <= 0xfc; b++) if (isLead(b) && b !== 0xed && b !== 0xee) leads.push(b);
    leads.push(0xed, 0xee);
    for (const lead of leads) {
        for (let trail = 0x40; trail <= 0xfc; trail++) if (isTrail(trail)) add([lead, trail]);
    }
    return { bytesOf, charOf };
}

// Characters that code page 932 cannot spell, found in a text.
export class UnspellableError extends Error {
    constructor(text, characters) {
        super(`code page 932 has no ${characters.join(" ")} (in "${text}")`);
        this.characters = characters;
    }
}

export class CodePage932 {
    constructor(decoder = new TextDecoder("shift_jis")) {
        const { bytesOf, charOf } = invertDecoder(decoder);
        this.bytesOf = bytesOf;
        this.charOf = charOf;
        this.decoder = decoder;
    }

    // The characters of a text that have no spelling, each once.
    unspellable(text) {
        return [...new Set([...text].filter((c) => !this.bytesOf.has(c)))];
    }

    // A text's bytes as a string of char codes 0-255; throws
    // UnspellableError when a character has none.
    spell(text) {
        let out = "";
        for (const c of text) {
            const bytes = this.bytesOf.get(c);
            if (bytes === undefined) throw new UnspellableError(text, this.unspellable(text));
            out += bytes;
        }
        return out;
    }

    encode(text) {
        return bytesOfSpelling(this.spell(text));
    }

    // A spelling read back as text; a byte that spells nothing stays U+FFFD.
    read(spelling) {
        let out = "";
        for (let i = 0; i < spelling.length; i++) {
            const pair = isLead(spelling.charCodeAt(i)) && i + 1 < spelling.length ? spelling.substr(i, 2) : null;
            const c = pair !== null ? this.charOf.get(pair) : undefined;
            if (c !== undefined) {
                out += c;
                i++;
                continue;
            }
            out += this.charOf.get(spelling[i]) ?? "\ufffd";
        }
        return out;
    }

    decode(bytes) {
        return this.decoder.decode(bytes);
    }
}

let sharedCodePage = null;
export function codePage932() {
    sharedCodePage ??= new CodePage932();
    return sharedCodePage;
}

function bytesOfSpelling(spelling) {
    const bytes = new Uint8Array(spelling.length);
    for (let i = 0; i < spelling.length; i++) bytes[i] = spelling.charCodeAt(i);
    return bytes;
}

function spellingOfBytes(bytes) {
    let out = "";
    for (let i = 0; i < bytes.length; i += 8192) out += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return out;
}

// ---------------------------------------------------------------------------
// The disk: directories of files, kept by host name.

class DiskFile {
    constructor(bytes = new Uint8Array(0)) {
        this.bytes = bytes;
        this.length = bytes.length;
        this.version = 0; // raised by every change, so that a caller can tell what a run changed
    }

    contents() {
        return this.bytes.slice(0, this.length);
    }

    truncate() {
        this.length = 0;
        this.version++;
    }

    write(position, data) {
        const end = position + data.length;
        if (end > this.bytes.length) {
            const grown = new Uint8Array(Math.max(end, this.bytes.length * 2, 4096));
            grown.set(this.bytes.subarray(0, this.length));
            this.bytes = grown;
        }
        this.bytes.set(data, position);
        if (end > this.length) this.length = end;
        this.version++;
    }
}

class DiskDirectory {
    constructor(parent) {
        this.parent = parent ?? this;
        this.entries = new Map(); // host name -> DiskFile or DiskDirectory
        this.edits = 0; // changes made through the Disk rather than by a run's services
    }
}

// What a run's table of a directory reads (see table.mjs): the host names of
// its entries, and whether anything but the run changed the directory since
// they were read (the run's own changes reach its tables as it makes them).
// A run is one call that nothing interrupts, so such a change comes from the
// page or a test calling the Disk between two calls of the services.
class DirectorySource {
    constructor(dir) {
        this.dir = dir;
        this.editsSeen = dir.edits;
    }

    list() {
        this.editsSeen = this.dir.edits;
        return [...this.dir.entries.keys()];
    }

    changedUnseen() {
        return this.dir.edits !== this.editsSeen;
    }
}

export class Disk {
    constructor(codePage = codePage932()) {
        this.codePage = codePage;
        this.root = new DiskDirectory(null);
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
        const names = this.hostNames(path);
        const last = names.pop();
        const dir = this.directory(names, true);
        if (dir === null || last === undefined || dir.entries.get(last) instanceof DiskDirectory) {
            throw new Error(`cannot put a file at ${path}`);
        }
        dir.entries.set(last, new DiskFile(Uint8Array.from(bytes)));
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

    // The entries of a directory in DOS order, hidden ones last: their names
    // as text, their host spellings as bytes, their DOS names as the next run
    // sees them ("" for hidden ones) and sizes.
    list(path = "") {
        const dir = this.directory(this.hostNames(path));
        if (dir === null) return [];
        const view = new DirectoryTable(new DirectorySource(dir));
        view.relist();
        const rows = [...dir.entries].map(([host, entry]) => ({
            name: this.codePage.read(host),
            spelling: bytesOfSpelling(host),
            dosName: view.dosNameOf(host) ?? "",
            directory: entry instanceof DiskDirectory,
            size: entry instanceof DiskFile ? entry.length : 0,
        }));
        const key = (row) => (row.dosName === "" ? "\uffff" + row.name : row.dosName);
        return rows.sort((a, b) => byBytes(key(a), key(b)));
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
// One run of a program: its handles, searches and the names resolved in it.

const ERR = {
    fileNotFound: 2,
    pathNotFound: 3,
    accessDenied: 5,
    invalidHandle: 6,
    noMoreFiles: 0x12,
    fileExists: 0x50,
};
const ATTR_DIRECTORY = 0x10;
const TAIL_BYTES = 127;
const FIRST_HANDLE = 5; // 0-4 are DOS's standard devices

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

// The search record's layout: 21 reserved bytes (where the position is
// kept), attribute, time, date, size, then the name at offset 30.
const RECORD = { attribute: 21, name: 30, nameBytes: 13, size: 43 };

// What a path leads to: the directory that holds its last component and its
// table (none for "." and ".."), that component as the path gives it, its
// host name, and the entry, if one exists.
class Place {
    constructor(dir, table, component, name, entry) {
        this.dir = dir;
        this.table = table;
        this.component = component;
        this.name = name;
        this.entry = entry;
    }

    // The run's own changes, told to the table.
    noteCreated() {
        this.table?.created(this.component, this.name);
    }

    noteRemoved() {
        this.table?.removed(this.name);
    }
}

const isDotComponent = (c) => c === "." || c === "..";

class Machine {
    constructor(disk, { tail, words, stdin, stdinOnDisk }) {
        this.disk = disk;
        this.stdin = stdin;
        this.stdinOnDisk = stdinOnDisk;
        this.stdout = new DiskFile();
        this.stderr = new DiskFile();
        this.handles = new Map([
            [0, { file: stdin, position: 0, readable: true, writable: false }],
            [1, { file: this.stdout, position: 0, readable: false, writable: true }],
            [2, { file: this.stderr, position: 0, readable: false, writable: true }],
        ]);
        this.listings = [];
        this.lastListingId = 0;
        this.tables = new Map(); // DiskDirectory -> its DirectoryTable, for the whole run
        this.memory = null;
        // A tail of words is built when the program asks for it, as a DOS
        // program starts: over the tables of this run.
        this.tail = tail;
        this.words = words;
    }

    // ---- the program's memory

    bytes() {
        return new Uint8Array(this.memory.buffer);
    }

    // A NUL-terminated string at an address, as a byte string.
    text(address) {
        const memory = this.bytes();
        let end = address;
        while (end < memory.length && memory[end] !== 0) end++;
        return spellingOfBytes(memory.subarray(address, end));
    }

    // ---- paths, resolved as the POSIX host resolves them
    //
    // "\" and "/" both separate components (never inside a double-byte
    // character); a leading one starts at the root of the disk, which is also
    // the current directory. There are no drives: a path with a drive names
    // nothing (code 3). "." and ".." are the directory itself and its parent;
    // a directory on the way that has that very host name is taken as it is;
    // every other component is looked up in the table of its directory.

    static split(path) {
        const drive = path.length >= 2 && /[A-Za-z]/.test(path[0]) && path[1] === ":";
        let i = drive ? 2 : 0;
        const absolute = path[i] === "\\" || path[i] === "/";
        if (absolute) i++;
        const parts = [];
        let start = i;
        for (; ; i++) {
            if (i === path.length || path[i] === "\\" || path[i] === "/") {
                parts.push(path.slice(start, i));
                if (i === path.length) break;
                start = i + 1;
            } else if (isLead(path.charCodeAt(i)) && i + 1 < path.length) {
                i++;
            }
        }
        return { drive, parts };
    }

    // The run's table of a directory, made on first use; null for a file.
    tableOf(dir) {
        if (!(dir instanceof DiskDirectory)) return null;
        let table = this.tables.get(dir);
        if (table === undefined) {
            table = new DirectoryTable(new DirectorySource(dir));
            this.tables.set(dir, table);
        }
        return table;
    }

    // Listings made of the disk's directories in this run.
    listingsMade() {
        let n = 0;
        for (const table of this.tables.values()) n += table.listings;
        return n;
    }

    // The directory that holds a path's last component, its table, and that
    // component as given.
    resolveParent(path) {
        const { drive, parts } = Machine.split(path);
        if (drive) fail(ERR.pathNotFound);
        let dir = this.disk.root;
        for (const c of parts.slice(0, -1)) {
            if (!(dir instanceof DiskDirectory)) fail(ERR.pathNotFound); // a file on the way
            if (c === ".") continue;
            if (c === "..") {
                dir = dir.parent;
                continue;
            }
            const exact = c === "" ? undefined : dir.entries.get(c);
            if (exact instanceof DiskDirectory) {
                dir = exact;
                continue;
            }
            const host = c === "" ? null : this.tableOf(dir).find(c, false);
            if (host === null) fail(ERR.pathNotFound);
            dir = dir.entries.get(host);
        }
        const table = this.tableOf(dir);
        if (table === null) fail(ERR.pathNotFound);
        return { dir, table, last: parts[parts.length - 1] };
    }

    // The place of an existing entry (`existing`), or where one is made.
    resolve(path, existing) {
        const { dir, table, last } = this.resolveParent(path);
        if (last === "") fail(existing ? ERR.fileNotFound : ERR.pathNotFound);
        if (last === ".") return new Place(null, null, last, last, dir);
        if (last === "..") return new Place(null, null, last, last, dir.parent);
        const host = table.find(last, true);
        if (host !== null) {
            const entry = dir.entries.get(host);
            // (gone since the view last saw it, when the page or a test took it away)
            if (existing && entry === undefined) fail(ERR.fileNotFound);
            return new Place(dir, table, last, host, entry);
        }
        if (existing) fail(ERR.fileNotFound);
        const spelled = table.spellNew(last);
        if (spelled === null) fail(ERR.accessDenied);
        // An entry the view does not show (a dot-file) is still there, as the
        // host system would find it under that name.
        return new Place(dir, table, last, spelled, dir.entries.get(spelled));
    }

    // ---- the command tail built from words, as the POSIX host builds it
    //
    // One blank before each word. A word that is not an option (does not
    // begin with "-", or comes after a word "--") and names an existing file
    // by its host path ("/" between components) goes in as the DOS path that
    // reaches that file: the components whose upper-cased form is not their
    // DOS name replaced by it (longfilename.txt as LONGFI~1.TXT, "Meeting
    // minutes.txt" as MEETIN~1.TXT). The words are byte strings.

    tailOfWords(words) {
        let tail = "";
        let optionsEnded = false;
        for (const word of words) {
            let given = word;
            if (!optionsEnded && word === "--") optionsEnded = true;
            else if (optionsEnded || word[0] !== "-") given = this.dosWord(word);
            tail += " " + given;
        }
        return bytesOfSpelling(tail);
    }

    dosWord(word) {
        if (!(this.hostEntry(word) instanceof DiskFile)) return word;
        return this.dosPathOf(word) ?? word;
    }

    // The entry a host path names by its exact host names, or undefined.
    hostEntry(path) {
        let entry = this.disk.root;
        for (const c of path.split("/")) {
            if (!(entry instanceof DiskDirectory)) return undefined; // "a.txt/" and "a.txt/." name nothing
            if (c === "" || c === ".") continue;
            entry = c === ".." ? entry.parent : entry.entries.get(c);
        }
        return path === "" ? undefined : entry;
    }

    // The DOS path of an existing entry named by a host path; null when a
    // component has no DOS name.
    dosPathOf(path) {
        const absolute = path[0] === "/";
        let dir = this.disk.root;
        let out = absolute ? "/" : "";
        const components = (absolute ? path.slice(1) : path).split("/");
        for (const [i, c] of components.entries()) {
            if (c === "") return null;
            if (i > 0) out += "/";
            if (isDotComponent(c)) {
                out += c;
                dir = c === "." ? dir : dir.parent;
                continue;
            }
            const table = this.tableOf(dir);
            if (table === null) return null;
            if (table.hides(c)) {
                // reached by its exact name on the way, never as the last component
                out += c;
                dir = dir.entries.get(c);
                continue;
            }
            const host = table.find(c, false);
            if (host === null) return null;
            const dosName = table.dosNameOf(host);
            out += dosUpper(host) === dosName ? c : dosName;
            dir = dir.entries.get(host);
        }
        return out;
    }

    // ---- handles

    newHandle(file, readable, writable) {
        let handle = FIRST_HANDLE;
        while (this.handles.has(handle)) handle++;
        this.handles.set(handle, { file, position: 0, readable, writable });
        return handle;
    }

    makeFile(place) {
        const file = new DiskFile();
        place.dir.entries.set(place.name, file);
        place.noteCreated();
        return file;
    }

    // ---- the services, one function each; each gives its value or throws
    // a DosError

    open_file(pathAddress) {
        const { entry } = this.resolve(this.text(pathAddress), true);
        if (!(entry instanceof DiskFile)) fail(ERR.accessDenied); // DOS opens no directory
        return this.newHandle(entry, true, false);
    }

    create_file(pathAddress) {
        const place = this.resolve(this.text(pathAddress), false);
        if (place.entry instanceof DiskDirectory) fail(ERR.accessDenied);
        if (place.entry instanceof DiskFile) place.entry.truncate();
        return this.newHandle(place.entry ?? this.makeFile(place), false, true);
    }

    // Never opens an existing entry of that name.
    create_new_file(pathAddress) {
        const place = this.resolve(this.text(pathAddress), false);
        if (place.entry !== undefined) fail(ERR.fileExists);
        return this.newHandle(this.makeFile(place), false, true);
    }

    close_file(handle) {
        if (!this.handles.delete(handle)) fail(ERR.invalidHandle);
        return 0;
    }

    read_file(handle, buffer, capacity) {
        const h = this.handles.get(handle);
        if (h === undefined || !h.readable) fail(ERR.invalidHandle);
        const n = Math.max(0, Math.min(capacity, h.file.length - h.position));
        this.bytes().set(h.file.bytes.subarray(h.position, h.position + n), buffer);
        h.position += n;
        return n;
    }

    write_file(handle, bytes, count) {
        const h = this.handles.get(handle);
        if (h === undefined || !h.writable) fail(ERR.invalidHandle);
        if (count === 0) return 0;
        h.file.write(h.position, this.bytes().subarray(bytes, bytes + count));
        h.position += count;
        return count;
    }

    delete_file(pathAddress) {
        const place = this.resolve(this.text(pathAddress), true);
        if (!(place.entry instanceof DiskFile)) fail(ERR.accessDenied);
        place.dir.entries.delete(place.name); // open handles keep the bytes, as on POSIX
        place.noteRemoved();
        return 0;
    }

    // Never replaces an existing entry, as on DOS.
    rename_file(oldAddress, newAddress) {
        const from = this.resolve(this.text(oldAddress), true);
        const to = this.resolve(this.text(newAddress), false);
        if (to.entry !== undefined || from.dir === null) fail(ERR.accessDenied);
        for (let d = to.dir; ; d = d.parent) {
            if (d === from.entry) fail(ERR.accessDenied); // a directory into itself
            if (d === d.parent) break;
        }
        from.dir.entries.delete(from.name);
        to.dir.entries.set(to.name, from.entry);
        if (from.entry instanceof DiskDirectory) from.entry.parent = to.dir;
        from.noteRemoved();
        to.noteCreated();
        return 0;
    }

    // The search lists the directory afresh into its table, keeps the
    // visible entries that the pattern and the mask let through (files
    // always, directories with the mask's directory bit) under their DOS
    // names, sorted by DOS name. The listing waits here; the record's
    // reserved bytes say which one and how far the search got.
    find_first(record, pathAddress, mask) {
        const position = this.positionIn(record);
        const earlier = this.listingOf(position);
        if (earlier !== null) this.release(position.slot);
        this.storePosition(record, { slot: 0, id: 0, next: 0 });
        const { dir, table, last } = this.resolveParent(this.text(pathAddress));
        const pattern = dosUpper(last);
        const found = [];
        for (const host of table.relist()) {
            const dosName = table.dosNameOf(host);
            if (dosName === null || !matchesSearchPattern(pattern, dosName)) continue;
            const isDirectory = dir.entries.get(host) instanceof DiskDirectory;
            if (isDirectory && !(mask & ATTR_DIRECTORY)) continue;
            found.push({ dosName, isDirectory });
        }
        if (found.length === 0) fail(ERR.noMoreFiles);
        found.sort((a, b) => byBytes(a.dosName, b.dosName));
        return this.deliver(record, this.addListing(found));
    }

    find_next(record) {
        return this.deliver(record, this.positionIn(record));
    }

    // Whether two paths name one file; `other` 0: the file on standard input.
    same_file(pathAddress, otherAddress) {
        const identity = (address) => {
            if (address === 0) return this.stdinOnDisk ? this.stdin : null;
            try {
                const { entry } = this.resolve(this.text(address), true);
                return entry instanceof DiskFile ? entry : null;
            } catch (e) {
                if (e instanceof DosError) return null;
                throw e;
            }
        };
        const a = identity(pathAddress);
        return a !== null && a === identity(otherAddress) ? 1 : 0;
    }

    // The 127 bytes of the tail, a CR behind the text when there is room; 1
    // when the command line was longer and cut.
    command_tail(tailAddress) {
        this.tail ??= this.tailOfWords(this.words);
        const memory = this.bytes();
        const n = Math.min(this.tail.length, TAIL_BYTES);
        memory.fill(0, tailAddress, tailAddress + TAIL_BYTES);
        memory.set(this.tail.subarray(0, n), tailAddress);
        if (n < TAIL_BYTES) memory[tailAddress + n] = 0x0d;
        return this.tail.length > TAIL_BYTES ? 1 : 0;
    }

    terminate(code) {
        throw new ProgramExit(code & 0xff);
    }

    // ---- the listings of searches

    positionIn(record) {
        const view = new DataView(this.memory.buffer, record, RECORD.size);
        return { slot: view.getUint32(0, true), id: view.getUint32(4, true), next: view.getUint32(8, true) };
    }

    storePosition(record, { slot, id, next }) {
        const memory = this.bytes();
        memory.fill(0, record, record + RECORD.attribute);
        const view = new DataView(this.memory.buffer, record, RECORD.size);
        view.setUint32(0, slot, true);
        view.setUint32(4, id, true);
        view.setUint32(8, next, true);
    }

    // The listing a position continues, or null when its search has ended or
    // was never one of ours.
    listingOf({ slot, id }) {
        const listing = this.listings[slot];
        return id !== 0 && listing !== undefined && listing.id === id ? listing : null;
    }

    release(slot) {
        this.listings[slot] = { id: 0, found: [] };
    }

    addListing(found) {
        let slot = this.listings.findIndex((listing) => listing.id === 0);
        if (slot < 0) slot = this.listings.length;
        this.listings[slot] = { id: ++this.lastListingId, found };
        return { slot, id: this.lastListingId, next: 0 };
    }

    deliver(record, position) {
        const listing = this.listingOf(position);
        if (listing === null) fail(ERR.noMoreFiles);
        if (position.next >= listing.found.length) {
            this.release(position.slot);
            fail(ERR.noMoreFiles);
        }
        const { dosName, isDirectory } = listing.found[position.next];
        const memory = this.bytes();
        // Only the name is read; the time, date and size stay 0.
        memory.fill(0, record + RECORD.attribute, record + RECORD.size);
        memory[record + RECORD.attribute] = isDirectory ? ATTR_DIRECTORY : 0;
        for (let i = 0; i < dosName.length && i < RECORD.nameBytes - 1; i++) {
            memory[record + RECORD.name + i] = dosName.charCodeAt(i);
        }
        this.storePosition(record, { ...position, next: position.next + 1 });
        return 0;
    }

    // The imports of a program: every service as the module "dos" names it,
    // its DosError turned into the negated code.
    imports() {
        const services = [
            "open_file", "create_file", "create_new_file", "close_file", "read_file", "write_file",
            "delete_file", "rename_file", "find_first", "find_next", "same_file", "command_tail",
        ];
        const dos = {};
        for (const name of services) {
            dos[name] = (...args) => {
                try {
                    return this[name](...args);
                } catch (e) {
                    if (e instanceof DosError) return -e.code;
                    throw e;
                }
            };
        }
        dos.terminate = (code) => this.terminate(code);
        return { dos };
    }
}

// ---------------------------------------------------------------------------
// Running a program.

export async function compileProgram(bytes) {
    return WebAssembly.compile(bytes);
}

// The command tail for what was typed behind the program's name: one blank,
// then the text as typed, in code page 932, as a DOS shell gives it. Throws
// UnspellableError.
export function commandTail(commandLine, codePage = codePage932()) {
    if (commandLine === "") return new Uint8Array(0);
    return codePage.encode(" " + commandLine);
}

// Runs a compiled program on the disk and gives its exit code and the bytes
// of its standard output and error. The command tail is `commandLine`, the
// text behind the program's name as typed; or it is built from `words` (each
// text or code page 932 bytes) as the POSIX host builds it from its
// arguments, host paths of files turned into DOS paths; or it is `tail`, the
// tail's bytes themselves. Standard input is `stdin` (bytes), or the file at
// `stdinPath` on the disk, or empty. Throws UnspellableError for text that
// code page 932 cannot spell.
export async function runProgram(module, disk, { commandLine = "", words, tail, stdin, stdinPath } = {}) {
    let input;
    if (stdinPath !== undefined) {
        const names = disk.hostNames(stdinPath);
        const last = names.pop();
        input = disk.directory(names)?.entries.get(last);
        if (!(input instanceof DiskFile)) throw new Error(`no file ${stdinPath} for standard input`);
    } else {
        input = new DiskFile(Uint8Array.from(stdin ?? []));
    }
    const spelled = (word) => (typeof word === "string" ? disk.codePage.spell(word) : spellingOfBytes(word));
    const machine = new Machine(disk, {
        tail: words === undefined ? tail ?? commandTail(commandLine, disk.codePage) : undefined,
        words: words?.map(spelled),
        stdin: input,
        stdinOnDisk: stdinPath !== undefined,
    });
    const instance = await WebAssembly.instantiate(module, machine.imports());
    machine.memory = instance.exports.memory;
    let exitCode;
    try {
        instance.exports.run();
        throw new Error("the program returned without terminating");
    } catch (e) {
        if (!(e instanceof ProgramExit)) throw e;
        exitCode = e.code;
    }
    return { exitCode, stdout: machine.stdout.contents(), stderr: machine.stderr.contents() };
}

// For the tests of the services themselves.
export const internals = { Machine, DiskFile, ProgramExit, DosError };
