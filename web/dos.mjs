// The DOS services for the WebAssembly builds of wadro and kadrix, over an
// in-memory disk: the host that the page (index.html) and the tests under
// Node run the programs on.
//
// A program is a WebAssembly module whose imports "dos.*" are the services
// (lib/dos/wasm/imports.h). Every run gets a fresh instance, as DOS loads a
// program afresh, and a fresh machine: handles, searches and the names
// resolved in the run. The disk outlives runs.
//
// Names work as on the POSIX host. A file's host name is its code page 932
// spelling, bytes held in a string of char codes 0-255 (so that comparing two
// strings compares their bytes); its DOS name follows the same rules (upper
// case, 8.3 form, numbered aliases for the rest, dot-files hidden, listings
// sorted by DOS name), so the same directory shows the same DOS names here as
// on Linux.

// ---------------------------------------------------------------------------
// Code page 932, from the platform's own shift_jis decoder.

const isLead = (b) => (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
const isTrail = (b) => b >= 0x40 && b <= 0xfc && b !== 0x7f;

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
// DOS names of host names.
//
// A host name is upper-cased (ASCII a-z only). When that is a valid short
// name it is the entry's DOS name as it stands: a stem of 1 to 8 bytes and,
// after at most one ".", an extension of 0 to 3 bytes, with no "." at the end,
// of A-Z, 0-9, ! # $ % & ' ( ) - @ ^ _ ` { } ~, the single-byte katakana
// 0xA1-0xDF and double-byte characters (two bytes each). Every other name
// gets an alias: up to six bytes of its stem (before its last "."), "~N", and
// up to three bytes of its last extension; both parts drop spaces and dots,
// keep whole double-byte characters and turn other bytes a short name may not
// hold into "_". With a number of two or more digits the stem gives up bytes
// so that it and "~N" still fit into eight.

const STEM_LIMIT = 8;
const EXTENSION_LIMIT = 3;
const ALIAS_STEM_LIMIT = 6;
const NAME_PUNCTUATION = "!#$%&'()-@^_`{}~";

function isShortNameByte(b) {
    if (b >= 0x41 && b <= 0x5a) return true;
    if (b >= 0x30 && b <= 0x39) return true;
    if (b >= 0xa1 && b <= 0xdf) return true;
    return NAME_PUNCTUATION.includes(String.fromCharCode(b));
}

function isWholePair(s, i) {
    return isLead(s.charCodeAt(i)) && i + 1 < s.length && isTrail(s.charCodeAt(i + 1));
}

// ASCII a-z as A-Z; a lead byte and the byte after it are left as they are.
export function dosUpper(name) {
    let out = "";
    for (let i = 0; i < name.length; i++) {
        const b = name.charCodeAt(i);
        if (isLead(b)) {
            out += name.substr(i, 2);
            i++;
        } else {
            out += b >= 0x61 && b <= 0x7a ? String.fromCharCode(b - 0x20) : name[i];
        }
    }
    return out;
}

function isValidShortName(name) {
    let stem = 0;
    let extension = 0;
    let inExtension = false;
    for (let i = 0; i < name.length; ) {
        if (name[i] === ".") {
            if (inExtension || stem === 0) return false;
            inExtension = true;
            i++;
            continue;
        }
        let width;
        if (isWholePair(name, i)) width = 2;
        else if (isShortNameByte(name.charCodeAt(i))) width = 1;
        else return false;
        if (inExtension) {
            extension += width;
            if (extension > EXTENSION_LIMIT) return false;
        } else {
            stem += width;
            if (stem > STEM_LIMIT) return false;
        }
        i += width;
    }
    return stem > 0 && (!inExtension || extension > 0);
}

const isHiddenName = (hostName) => hostName.startsWith(".");

function hasTilde(name) {
    for (let i = 0; i < name.length; i++) {
        if (isLead(name.charCodeAt(i))) i++;
        else if (name[i] === "~") return true;
    }
    return false;
}

// One part of a long name as its alias keeps it, at most `limit` bytes.
function aliasPart(part, limit) {
    let out = "";
    for (let i = 0; i < part.length; ) {
        if (isWholePair(part, i)) {
            if (out.length + 2 > limit) break;
            out += part.substr(i, 2);
            i += 2;
            continue;
        }
        let b = part.charCodeAt(i++);
        if (b === 0x20 || b === 0x2e) continue;
        if (out.length + 1 > limit) break;
        if (b >= 0x61 && b <= 0x7a) b -= 0x20;
        out += isShortNameByte(b) ? String.fromCharCode(b) : "_";
    }
    return out;
}

// The longest start of an alias stem that fits into `limit` bytes without
// halving a double-byte character.
function stemWithin(stem, limit) {
    let end = 0;
    while (end < stem.length) {
        const width = isLead(stem.charCodeAt(end)) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return stem.slice(0, end);
}

function numberedAlias(stem, extension, number) {
    const tail = "~" + number;
    const room = tail.length < STEM_LIMIT ? STEM_LIMIT - tail.length : 0;
    return stemWithin(stem, room) + tail + (extension ? "." + extension : "");
}

const beforeLastDot = (name) => {
    const dot = name.lastIndexOf(".");
    return dot < 0 ? name : name.slice(0, dot);
};

// The DOS names of a directory's visible entries, given in ascending byte
// order of their host names. Valid short names are claimed first (the first
// of several spellings that differ only in case keeps it), then aliases are
// numbered in host-name order, so that the same directory gets the same
// names everywhere.
export function assignDosNames(sortedHostNames) {
    const names = new Array(sortedHostNames.length);
    const taken = new Set();
    const needingAlias = [];
    sortedHostNames.forEach((host, i) => {
        const upper = dosUpper(host);
        if (isValidShortName(upper) && !taken.has(upper)) {
            names[i] = upper;
            taken.add(upper);
        } else {
            needingAlias.push(i);
        }
    });
    // The next number to try for each stem and extension, so that thousands
    // of names sharing their first six bytes cost few tries each.
    const nextNumber = new Map();
    for (const i of needingAlias) {
        const host = sortedHostNames[i];
        const dot = host.lastIndexOf(".");
        const stem = aliasPart(dot < 0 ? host : host.slice(0, dot), ALIAS_STEM_LIMIT);
        const extension = dot < 0 ? "" : aliasPart(host.slice(dot + 1), EXTENSION_LIMIT);
        const key = stem + "/" + extension;
        let number = nextNumber.get(key) ?? 1;
        let alias = numberedAlias(stem, extension, number++);
        while (taken.has(alias)) alias = numberedAlias(stem, extension, number++);
        nextNumber.set(key, number);
        names[i] = alias;
        taken.add(alias);
    }
    return names;
}

// Fills one field of a directory entry's 8 + 3 name; "*" fills the rest of
// the field with "?".
function spreadField(part, width) {
    let field = "";
    for (let i = 0; i < part.length && i < width; i++) {
        if (part[i] === "*") return field + "?".repeat(width - i);
        field += part[i];
    }
    return field + " ".repeat(width - field.length);
}

function spreadName(name) {
    const dot = name.indexOf(".");
    const stem = dot < 0 ? name : name.slice(0, dot);
    const extension = dot < 0 ? "" : name.slice(dot + 1);
    return spreadField(stem, STEM_LIMIT) + spreadField(extension, EXTENSION_LIMIT);
}

// Whether a DOS name matches a search pattern the way the DOS search does:
// both spread into the 8 + 3 fields, "?" matching any byte, padding included.
function matchesSearchPattern(upperPattern, dosName) {
    const pattern = spreadName(upperPattern);
    const name = spreadName(dosName);
    for (let i = 0; i < pattern.length; i++) {
        if (pattern[i] !== "?" && pattern[i] !== name[i]) return false;
    }
    return true;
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
    }

    // The DOS names of the visible entries: host name -> DOS name.
    dosNames() {
        const hosts = [...this.entries.keys()].filter((name) => !isHiddenName(name)).sort(byBytes);
        const names = assignDosNames(hosts);
        return new Map(hosts.map((host, i) => [host, names[i]]));
    }
}

const byBytes = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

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
    }

    addDirectory(path) {
        if (this.directory(this.hostNames(path), true) === null) throw new Error(`cannot make a directory at ${path}`);
    }

    remove(path) {
        const names = this.hostNames(path);
        const last = names.pop();
        this.directory(names)?.entries.delete(last);
    }

    // A file's bytes, or undefined.
    read(path) {
        const names = this.hostNames(path);
        const last = names.pop();
        const entry = this.directory(names)?.entries.get(last);
        return entry instanceof DiskFile ? entry.contents() : undefined;
    }

    // The entries of a directory in DOS order, hidden ones last: their names
    // as text, their host spellings as bytes, their DOS names ("" for hidden
    // ones) and sizes.
    list(path = "") {
        const dir = this.directory(this.hostNames(path));
        if (dir === null) return [];
        const dosNames = dir.dosNames();
        const rows = [...dir.entries].map(([host, entry]) => ({
            name: this.codePage.read(host),
            spelling: bytesOfSpelling(host),
            dosName: dosNames.get(host) ?? "",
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

// What a path leads to: the directory that holds its last component, the
// host name of that component, and the entry, if one exists.
class Place {
    constructor(dir, name, entry) {
        this.dir = dir;
        this.name = name;
        this.entry = entry;
    }
}

class Machine {
    constructor(disk, { tail, stdin, stdinOnDisk }) {
        this.disk = disk;
        this.tail = tail;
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
        // The names resolved in this run, by directory, under the upper-cased
        // DOS name or its stem that reached them.
        this.resolvedNames = new Map();
        this.resolvedStems = new Map();
        this.memory = null;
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
    // character); a leading one starts at the root of the disk. There are no
    // drives: a path with a drive names nothing (code 3). "." and ".." are
    // the directory itself and its parent. Every other component is looked up
    // in its directory: the entry of exactly that name, else the one its name
    // was resolved to before in this run, else the first (in byte order) whose
    // name differs only in ASCII case, else the one whose alias it is.

    static split(path) {
        const parts = [];
        let i = 0;
        const absolute = path[0] === "\\" || path[0] === "/";
        if (absolute) i++;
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
        return { absolute, parts };
    }

    remembered(table, dir, key) {
        return table.get(dir)?.get(key);
    }

    remember(dir, dosName, hostName) {
        const upper = dosUpper(dosName);
        if (!this.resolvedNames.has(dir)) {
            this.resolvedNames.set(dir, new Map());
            this.resolvedStems.set(dir, new Map());
        }
        this.resolvedNames.get(dir).set(upper, hostName);
        this.resolvedStems.get(dir).set(beforeLastDot(upper), beforeLastDot(hostName));
    }

    // The host name of the entry a component names, or null; `useRun` lets
    // the names resolved earlier in the run count (not for directories on
    // the way).
    findEntry(dir, component, useRun) {
        if (dir.entries.has(component)) return component;
        const upper = dosUpper(component);
        if (useRun) {
            const earlier = this.remembered(this.resolvedNames, dir, upper);
            if (earlier !== undefined && dir.entries.has(earlier)) return earlier;
        }
        let best = null;
        for (const host of dir.entries.keys()) {
            if ((best === null || host < best) && dosUpper(host) === upper) best = host;
        }
        if (best === null && hasTilde(upper)) {
            // every alias has one
            for (const [host, dosName] of dir.dosNames()) if (dosName === upper) best = host;
        }
        return best;
    }

    // The directory that holds a path's last component, and that component.
    // The "directory" may be a file, which the callers refuse as the POSIX
    // host's system calls would.
    resolveParent(path) {
        if (/^[A-Za-z]:/.test(path)) fail(ERR.pathNotFound);
        // The disk's root is also the current directory.
        const { parts } = Machine.split(path);
        let dir = this.disk.root;
        for (const part of parts.slice(0, -1)) {
            if (!(dir instanceof DiskDirectory)) fail(ERR.pathNotFound);
            if (part === ".") continue;
            if (part === "..") {
                dir = dir.parent;
                continue;
            }
            const host = part === "" ? null : this.findEntry(dir, part, false);
            if (host === null) fail(ERR.pathNotFound);
            dir = dir.entries.get(host);
        }
        return { dir, last: parts[parts.length - 1] };
    }

    // The place of an existing entry (`existing`), or where one is made.
    resolve(path, existing) {
        const { dir, last } = this.resolveParent(path);
        if (last === "") fail(existing ? ERR.fileNotFound : ERR.pathNotFound);
        if (!(dir instanceof DiskDirectory)) fail(ERR.pathNotFound);
        if (last === ".") return new Place(null, null, dir);
        if (last === "..") return new Place(null, null, dir.parent);
        let host = this.findEntry(dir, last, true);
        if (host === null) {
            if (existing) fail(ERR.fileNotFound);
            host = this.spellingOfNew(dir, last);
        }
        this.remember(dir, last, host);
        return new Place(dir, host, dir.entries.get(host));
    }

    // A file made, or renamed to, under a name no entry has takes the host
    // spelling of what this run has seen: a DOS name resolved earlier gets
    // that host name back; a name whose stem is the stem of an entry resolved
    // earlier in the directory gets that entry's host stem with the extension
    // as given; else the name is taken as given. So converting foo.txt in
    // place goes through foo.tmp and foo.bak and ends as foo.txt again.
    spellingOfNew(dir, name) {
        const upper = dosUpper(name);
        const earlier = this.remembered(this.resolvedNames, dir, upper);
        if (earlier !== undefined) return earlier;
        const stem = this.remembered(this.resolvedStems, dir, beforeLastDot(upper));
        if (stem !== undefined) {
            const dot = name.lastIndexOf(".");
            return dot < 0 ? stem : stem + name.slice(dot);
        }
        return name;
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
        return 0;
    }

    // The search reads the directory afresh, keeps the visible entries that
    // the pattern and the mask let through (files always, directories with
    // the mask's directory bit), sorted by DOS name. The listing waits here;
    // the record's reserved bytes say which one and how far the search got.
    find_first(record, pathAddress, mask) {
        const position = this.positionIn(record);
        const earlier = this.listingOf(position);
        if (earlier !== null) this.release(position.slot);
        this.storePosition(record, { slot: 0, id: 0, next: 0 });
        const { dir, last } = this.resolveParent(this.text(pathAddress));
        if (!(dir instanceof DiskDirectory)) fail(ERR.pathNotFound);
        const pattern = dosUpper(last);
        const found = [];
        for (const [host, dosName] of dir.dosNames()) {
            const entry = dir.entries.get(host);
            const isDirectory = entry instanceof DiskDirectory;
            if (!matchesSearchPattern(pattern, dosName)) continue;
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
// then the text, in code page 932 (the POSIX host builds the same from its
// argument words). Throws UnspellableError.
export function commandTail(commandLine, codePage = codePage932()) {
    if (commandLine === "") return new Uint8Array(0);
    return codePage.encode(" " + commandLine);
}

// Runs a compiled program on the disk and gives its exit code and the bytes
// of its standard output and error. `commandLine` is the text behind the
// program's name (or `tail`, the tail's bytes themselves); standard input
// is `stdin` (bytes), or the file at `stdinPath` on the disk, or empty.
export async function runProgram(module, disk, { commandLine = "", tail, stdin, stdinPath } = {}) {
    let input;
    if (stdinPath !== undefined) {
        const names = disk.hostNames(stdinPath);
        const last = names.pop();
        input = disk.directory(names)?.entries.get(last);
        if (!(input instanceof DiskFile)) throw new Error(`no file ${stdinPath} for standard input`);
    } else {
        input = new DiskFile(Uint8Array.from(stdin ?? []));
    }
    const machine = new Machine(disk, {
        tail: tail ?? commandTail(commandLine, disk.codePage),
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
